#ifndef KORVANE_GATEWAY_DIGIT_VALUE_H
#define KORVANE_GATEWAY_DIGIT_VALUE_H

#include <string>

#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"

namespace korvanekit {
class JsonNode;
struct LoadedConfig;
}

namespace korvanegw {

// The integer types the gateway can bind: a payload becomes one of them.
bool isBindableType(zobase::Type type);
// The host variable a binding names: one the configuration makes, of a
// bindable type. Refuses (at node) any other, for MQTT and Modbus alike.
std::string bindableVariable(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config);

// Integer values of every bindable type as one number. long double holds
// every 64-bit integer exactly where it has a 64-bit mantissa (x86, and
// 128-bit on arm64); on armhf it is a double, exact to 2^53.
long double digitOf(const zobase::Variant& value);
long double lowestOf(zobase::Type type);
long double highestOf(zobase::Type type);
// The value in the type's own alternative; the caller has checked the range.
zobase::Variant variantOf(zobase::Type type, long double whole);
// A number as a payload: an integer without a fraction, else up to ten digits.
std::string formatNumber(long double value);

} // namespace korvanegw

#endif
