/*
 * Carries integer variants into long double and back, so that scaling and limits can be worked out
 * on one number type whatever the variable's type is. digitOf and variantOf are the two
 * directions, and lowestOf and highestOf give the range to check before going back. The same file
 * screens the variable names that bindings use and writes numbers as text.
 */
#include "gateway/DigitValue.h"

#include <cmath>
#include <cstdio>

#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/NumberText.h"

namespace korvanegw {

// Relies on the enum's order: a type placed between these two enumerators becomes bindable.
bool isBindableType(zobase::Type type) { return type >= zobase::T_INT && type <= zobase::T_ULONGLONGHEX; }

std::string bindableVariable(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config) {
    const std::string name = node.asString();
    const zobase::Type* type = config.typeOf(name);
    if (type == nullptr) {
        node.fail("the configuration " + config.fileName + " makes no variable \"" + name + "\"");
    }
    if (!isBindableType(*type)) {
        node.fail("the variable \"" + name + "\" is a " + zobase::getTypeAsString(*type) +
                  "; only integer variables can be bound");
    }
    return name;
}

namespace {

struct DigitValueVisitor : boost::static_visitor<long double> {
    long double operator()(int v) const { return v; }
    long double operator()(unsigned int v) const { return v; }
    long double operator()(long long v) const { return static_cast<long double>(v); }
    long double operator()(unsigned long long v) const { return static_cast<long double>(v); }
    // Catches the alternatives that are not integers and yields 0, so the result alone does not
    // tell them from a real 0.
    template <typename Other> long double operator()(const Other&) const { return 0; }
};

} // namespace

long double digitOf(const zobase::Variant& value) { return boost::apply_visitor(DigitValueVisitor(), value); }

long double lowestOf(zobase::Type type) {
    // The magnitude is converted before the minus sign is applied, so the negation cannot overflow
    // an integer type.
    const korvanekit::DigitRange range = korvanekit::rangeOf(type);
    return -static_cast<long double>(range.maxMagnitude(true));
}

long double highestOf(zobase::Type type) {
    return static_cast<long double>(korvanekit::rangeOf(type).maxMagnitude(false));
}

// The casts drop a fraction, and a value outside the target type is undefined behaviour, so the
// range must be checked first.
zobase::Variant variantOf(zobase::Type type, long double whole) {
    switch (type) {
    case zobase::T_INT:
        return zobase::Variant(static_cast<int>(whole));
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        return zobase::Variant(static_cast<unsigned int>(whole));
    case zobase::T_LONGLONG:
        return zobase::Variant(static_cast<long long>(whole));
    default:
        return zobase::Variant(static_cast<unsigned long long>(whole));
    }
}

std::string formatNumber(long double value) {
    char text[64];
    // Below 1e19 a whole number has at most 19 digits, which fits the buffer with its sign. So 215
    // gives "215", 21.5 gives "21.5" and 1e19 gives "1e+19".
    if (value == std::floor(value) && std::fabs(value) < 1e19L) {
        std::snprintf(text, sizeof text, "%.0Lf", value);
    } else {
        std::snprintf(text, sizeof text, "%.10Lg", value);
    }
    return text;
}

} // namespace korvanegw
