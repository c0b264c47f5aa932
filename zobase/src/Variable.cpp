/*
 * Holds a variable's description, flags, value and source, and passes new values to the host
 * through setValue(). Reading goes either through getValue(), which demands the exact alternative,
 * or through a conversion to a 64-bit number. The diagnostic line gathers all of this state as
 * text.
 */
#include "zobase/src/Variable.h"

#include <exception>

#include <boost/none.hpp>

#include "zobase/src/Exception.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/LocatedThrow.h"
#include "zobase/src/TypedValue.h"

namespace zobase {

// The value starts as int 0 while the type is T_UNKNOWN, so the held alternative and the declared
// type need not agree.
Variable::Variable(VariableFlags flags)
    : flags(flags),
      info("", T_UNKNOWN, true, true, true, true, boost::none, boost::none, boost::none, "", false, 0),
      value(0),
      source(VVS_UNKNOWN) {}

Variable::~Variable() {}

const std::string& Variable::getName() const { return info.name; }

Type Variable::getZoType() const { return info.type; }

// Depends on the six integer types standing first and together in Type.
bool Variable::isDigit() const { return info.type >= T_INT && info.type <= T_ULONGLONGHEX; }

bool Variable::isReadable() const { return info.readable; }

bool Variable::isWritable() const { return info.writable; }

bool Variable::isRemote() const { return (flags & VF_REMOTE) != 0; }

bool Variable::isForced() const { return (flags & VF_FORCED) != 0; }

bool Variable::isTestMode() const { return (flags & VF_TEST_MODE) != 0; }

VariableValueSource Variable::getSource() const { return source; }

Variant Variable::get() const { return value; }

// A number of another alternative is brought to the declared type's; anything
// else goes to the host as it is.
void Variable::setOtherAlternative(const Variant& newValue) {
    if (!isDigit()) {
        setValue(newValue, true);
        return;
    }
    // The conversion finishes before setValue() is entered, so an exception from it means that the
    // host was not called.
    setValue(getVariantAsDigit(info.type, newValue), true);
}

void Variable::force() { flags |= VF_FORCED; }

void Variable::unforce() { flags &= ~static_cast<VariableFlags>(VF_FORCED); }

// Accepts any numeric alternative or decimal text, where the typed getters below refuse everything
// but their own type.
long long Variable::getAsDigitChecked() const {
    if (!isReadable()) {
        ZOBASE_THROW(IsNotReadableException, "Variable " + info.name + " is not readable");
    }
    return getVariantAsDigit(value);
}

// A long long 7 is not accepted here, although it would fit: getValue() throws
// BadVariableTypeException.
int Variable::getAsIntChecked() const { return getValue<int>(*this); }

unsigned int Variable::getAsUInt() const { return getValue<unsigned int>(*this); }

long long Variable::getAsLongLong() const { return getValue<long long>(*this); }

unsigned long long Variable::getAsULongLong() const { return getValue<unsigned long long>(*this); }

std::string Variable::getAsString() const { return getValue<std::string>(*this); }

types::Alert Variable::getAsAlert() const { return getValue<types::Alert>(*this); }

// Failures while the line is being built come back as text, so a caller logging a broken variable
// still gets its name.
std::string Variable::getDiagnosticString() const {
    try {
        // Appended one piece at a time: the operands of a '+' chain are not
        // evaluated in order, and the first failing piece must be the one reported.
        std::string text = "NAME: " + info.name;
        text += ", VAL: ";
        text += getVariantAsString(info.type, value);
        text += ", TYPE: ";
        text += getTypeAsString(info.type);
        text += ", FLAGS: ";
        text += getFlagsAsString(flags);
        text += ", STATUS: ";
        text += getStatusAsString(getStatus());
        text += ", VSRC: ";
        text += getVariableValueSourceAsString(source);
        return text;
    } catch (const std::exception& error) {
        return "Unable to get diagnostic string for variable: " + info.name +
               ". Error occurred: " + error.what();
    } catch (...) {
        // Reached by thrown objects not derived from std::exception, which offer no message to
        // append.
        return "Unable to get diagnostic string for variable: " + info.name + ". Unknown error occurred: ";
    }
}

} // namespace zobase
