#ifndef REFHOST_HOST_VARIABLE_H
#define REFHOST_HOST_VARIABLE_H

#include "zobase/src/Variable.h"

namespace refhost {

// A concrete host variable: stores every value written through setValue
// (unless forced) and keeps source and state current.
// Nothing here locks: the library writes a variable only in a cycle, under the
// store's lock, and the host's side must hold that lock too while cycles may
// run.
class HostVariable : public zobase::Variable {
public:
    // The value starts as the description's default, else the paired empty value
    // (an int 0 for T_UNKNOWN).
    explicit HostVariable(const zobase::VariableInfo& description);

    zobase::VariableState getStatus() const override;
    void setStatus(zobase::VariableState state) override;
    void setSource(zobase::VariableValueSource newSource) override;
    // While forced the forced value stays in place.
    void setValue(const zobase::Variant& newValue, bool flag) override;

    // Host side: a value arriving from outside the logic (an operator, a bus).
    // Stored unless forced.
    void hostWrite(const zobase::Variant& newValue,
                   zobase::VariableValueSource from = zobase::VVS_REMOTE_SRV);
    // Host side: force to a value; unforce() lets writes through again.
    void forceTo(const zobase::Variant& forcedValue);

    const zobase::Variant& current() const { return value; }
    const zobase::VariableInfo& description() const { return info; }
    // Of the same name: the store finds the variable by the name in its description.
    void setDescription(const zobase::VariableInfo& description) { info = description; }
    zobase::VariableFlags getFlags() const { return flags; }
    // Ask the caches ahead for the places a cycle touches, by how it uses the
    // variable: an imported source only its value; one the logic reads also its
    // start (table pointer, flags) and its readable flag, on the next line when
    // the variable starts half a line in; one written also its source and state.
    // A line asked for in vain takes one of the few the core can wait on at once.
    void prefetchValue() const { __builtin_prefetch(&value); }
    void prefetchRead() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&info.readable);
        __builtin_prefetch(&value);
    }
    void prefetchWritten() const {
        prefetchRead();
        __builtin_prefetch(&state);
    }
    void setFlags(zobase::VariableFlags newFlags) { flags = newFlags; }

private:
    zobase::VariableState state;
};

} // namespace refhost

#endif
