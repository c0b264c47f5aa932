#ifndef KORVANE_GATEWAY_PAYLOAD_PARSER_H
#define KORVANE_GATEWAY_PAYLOAD_PARSER_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"
#include "zobase/src/VariableInfo.h"

namespace korvanegw {

// How one topic's payloads become a value of one host variable.
struct PayloadRule {
    zobase::Type type = zobase::T_INT;
    // Empty: the whole payload is one number (JSON number syntax, blanks
    // around it allowed); else the payload is JSON and the number stands here.
    std::string pointer;
    // host value = payload * scale + offset, as korvanekit::readScaled works it
    long double scale = 1;
    long double offset = 0;
    // In host units: the description's min and max.
    zobase::OptionalVariantValue hostMin;
    zobase::OptionalVariantValue hostMax;
    // In payload units: the binding's own limits and step (from min, else 0).
    boost::optional<long double> min;
    boost::optional<long double> max;
    boost::optional<long double> step;
    // Names a payload may give instead of a number, by the number they stand for.
    std::vector<std::string> modeNames;
};

struct ParsedPayload {
    bool accepted = false;
    zobase::Variant value; // in the rule's type, when accepted
    std::string refusal; // why not, when refused
};

// Longer payloads are refused unread: no sensor sends that much for one value.
constexpr std::size_t MAX_PAYLOAD_BYTES = 65536;

// Never throws and never crashes on any bytes: a payload is a value or a
// refusal that says why (for the log line naming the topic).
ParsedPayload parsePayload(const PayloadRule& rule, const std::string& payload);

// A number in the payload's units against the rule's limits and step, then
// scaled into the variable's type by the kit's exact rule, from numberText
// (the number's decimal text): every value, whatever carried it, is judged here.
ParsedPayload judgeNumber(const PayloadRule& rule, long double number, const std::string& numberText);
// The same for a number that came as bits (a Modbus register), its text the
// shortest that gives it (formatNumber).
ParsedPayload judgeNumber(const PayloadRule& rule, long double number);

// The number a mode name stands for: its position in the list; any number
// past the named ones acts as the last name.
boost::optional<long double> modeNumber(const PayloadRule& rule, const std::string& word);

} // namespace korvanegw

#endif
