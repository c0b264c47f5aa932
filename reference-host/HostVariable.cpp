#include "reference-host/HostVariable.h"

#include <boost/variant/get.hpp>

namespace refhost {

namespace {

// The empty value of the alternative paired with a type; T_UNKNOWN keeps the int 0
// every variable starts with.
zobase::Variant emptyValueOf(zobase::Type type) {
    switch (type) {
    case zobase::T_UINT:
    case zobase::T_UINTHEX:
        return zobase::Variant(0u);
    case zobase::T_LONGLONG:
        return zobase::Variant(0LL);
    case zobase::T_ULONGLONG:
    case zobase::T_ULONGLONGHEX:
        return zobase::Variant(0ULL);
    case zobase::T_STRING:
        return zobase::Variant(std::string());
    case zobase::T_ALERT:
        return zobase::Variant(zobase::types::Alert());
    case zobase::T_INT:
    case zobase::T_UNKNOWN:
    default:
        return zobase::Variant(0);
    }
}

} // namespace

HostVariable::HostVariable(const zobase::VariableInfo& description)
    : zobase::Variable(0), state(zobase::VS_CREATED) {
    // Copied and then moved in, a name over the short-string capacity keeps
    // its own length: assigned into the empty one it would get twice that
    // capacity, and a larger block of the heap.
    info = zobase::VariableInfo(description);
    if (description.defaultValue) {
        value = *description.defaultValue;
        source = zobase::VVS_CONFIGURATION_FILE;
    } else {
        value = emptyValueOf(description.type);
    }
}

zobase::VariableState HostVariable::getStatus() const { return state; }

void HostVariable::setStatus(zobase::VariableState newState) { state = newState; }

void HostVariable::setSource(zobase::VariableValueSource newSource) { source = newSource; }

// An int written over an int, what a cycle writes nearly always, is stored
// without the variant's general assignment.
void HostVariable::setValue(const zobase::Variant& newValue, bool /*flag*/) {
    if ((flags & zobase::VF_FORCED) != 0) {
        return;
    }
    // The pointer form of get yields null on a mismatch instead of throwing. An int 7 over an int
    // 3 is copied directly; a string over that int takes the general assignment, which also
    // switches the alternative held.
    int* stored = boost::get<int>(&value);
    const int* written = boost::get<int>(&newValue);
    if (stored != nullptr && written != nullptr) {
        *stored = *written;
    } else {
        value = newValue;
    }
    source = zobase::VVS_LOGIC;
    state = zobase::VS_CHANGED;
}

void HostVariable::hostWrite(const zobase::Variant& newValue, zobase::VariableValueSource from) {
    if (isForced()) {
        return;
    }
    value = newValue;
    source = from;
    state = zobase::VS_CHANGED;
}

// Assigns the value itself because setValue and hostWrite would drop it once the variable is
// forced.
void HostVariable::forceTo(const zobase::Variant& forcedValue) {
    force();
    value = forcedValue;
    state = zobase::VS_CHANGED;
}

} // namespace refhost
