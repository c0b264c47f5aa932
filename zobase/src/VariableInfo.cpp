/*
 * Builds and checks the description of a variable. makeVariableInfo resolves the type name,
 * converts the texts that are present into variants of that type and hands them to the
 * constructor, which refuses values of another alternative and access flags that a parameter
 * variable may not have. A failed check throws out of the constructor, so no half-checked
 * description comes into being. The fields are public, however, and later changes to them are not
 * checked again.
 */
#include "zobase/src/VariableInfo.h"

#include <boost/lexical_cast.hpp>

#include "zobase/src/Exception.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/LocatedThrow.h"

namespace zobase {

namespace {

// Compares positions in the variant, not values: if the type needs a long long (2), a minimum
// holding an int (0) is refused even when the number would fit. An absent value passes.
void checkAlternative(int required, const OptionalVariantValue& value, const char* role) {
    if (value && value->which() != required) {
        ZOBASE_THROW(BadTypeException, "Variable Variant type discrepancy, required type is " +
                                           boost::lexical_cast<std::string>(required) + ", but " + role +
                                           " value is initialized to " +
                                           boost::lexical_cast<std::string>(value->which()));
    }
}

} // namespace

VariableInfo::VariableInfo(const std::string& name, Type type, bool readable, bool writable,
                           bool externalReadable, bool externalWritable, const OptionalVariantValue& minValue,
                           const OptionalVariantValue& maxValue, const OptionalVariantValue& defaultValue,
                           const std::string& extraText, bool extraFlag, VariableInfoFlags infoFlags)
    : name(name),
      type(type),
      readable(readable),
      writable(writable),
      externalReadable(externalReadable),
      externalWritable(externalWritable),
      defaultValue(defaultValue),
      minValue(minValue),
      maxValue(maxValue),
      extraText(extraText),
      extraFlag(extraFlag),
      infoFlags(infoFlags) {
    if (type == T_UNKNOWN) {
        // Every Variable starts with this description, so it must stay
        // acceptable whatever its access flags; only values are refused.
        if (this->defaultValue) {
            ZOBASE_THROW(BadTypeException, "Initialized default value for type T_UNKNOWN");
        }
        if (this->minValue) {
            ZOBASE_THROW(BadTypeException, "Initialized min value for type T_UNKNOWN");
        }
        if (this->maxValue) {
            ZOBASE_THROW(BadTypeException, "Initialized max value for type T_UNKNOWN");
        }
        return;
    }

    // Run even without values: a type outside the catalogue must fail here.
    const int required = getVariantFromString(type, boost::none).which();
    // The first mismatch ends the checks, so with several wrong values the message names the
    // default before the minimum, and the minimum before the maximum.
    checkAlternative(required, this->defaultValue, "default");
    checkAlternative(required, this->minValue, "min");
    checkAlternative(required, this->maxValue, "max");

    // One of the two bits is enough. A description of type T_UNKNOWN has already returned above,
    // so this access rule does not apply to it.
    if (infoFlags & (VIF_PARAMETER | VIF_PARAMETER_ALT)) {
        if (externalReadable) {
            ZOBASE_THROW(ArgumentException, "parameter variable can not be external readable");
        }
        if (!externalWritable) {
            ZOBASE_THROW(ArgumentException, "parameter variable must be external writable");
        }
    }
}

VariableInfo makeVariableInfo(const std::string& name, const std::string& typeName, bool readable,
                              bool writable, bool externalReadable, bool externalWritable,
                              const OptionalStringValue& defaultText, const OptionalStringValue& maxText,
                              const OptionalStringValue& minText, const std::string& extraText,
                              bool extraFlag, VariableInfoFlags infoFlags) {
    const Type type = getTypeFromString(typeName);

    // Absent texts stay absent; converting one would yield a zero value.
    OptionalVariantValue minValue;
    OptionalVariantValue maxValue;
    OptionalVariantValue defaultValue;
    // The test is for presence, not content: a text that is present but empty still goes through
    // the conversion.
    if (minText) {
        minValue = getVariantFromString(type, minText);
    }
    if (maxText) {
        maxValue = getVariantFromString(type, maxText);
    }
    if (defaultText) {
        defaultValue = getVariantFromString(type, defaultText);
    }

    // The order changes here from default, maximum, minimum to minimum, maximum, default. All
    // three share one type, so the compiler would accept a mix-up.
    return VariableInfo(name, type, readable, writable, externalReadable, externalWritable, minValue,
                        maxValue, defaultValue, extraText, extraFlag, infoFlags);
}

} // namespace zobase
