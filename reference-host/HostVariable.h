#ifndef REFHOST_HOST_VARIABLE_H
#define REFHOST_HOST_VARIABLE_H

#include <atomic>
#include <memory>
#include <vector>

#include "zobase/src/Variable.h"

namespace refhost {

class FaultInjector;

// A concrete host variable: stores every value written through setValue
// (unless forced), records each write, and keeps source and state current.
// Nothing here locks: the library writes a variable only in a cycle, under the
// store's lock, and the host's side must hold that lock too while cycles may
// run. Only setRecordWrites may be called at any time.
class HostVariable : public zobase::Variable {
public:
    // The value starts as the description's default, else the paired empty value
    // (an int 0 for T_UNKNOWN).
    HostVariable(const zobase::VariableInfo& description, FaultInjector* faults = nullptr);

    zobase::VariableState getStatus() const override;
    void setStatus(zobase::VariableState state) override;
    void setSource(zobase::VariableValueSource newSource) override;
    // While forced the forced value stays in place; the write is still recorded.
    void setValue(const zobase::Variant& newValue, bool flag) override;

    // Host side: a value arriving from outside the logic (an operator, a bus).
    // Stored unless forced; not recorded as a logic write.
    void hostWrite(const zobase::Variant& newValue,
                   zobase::VariableValueSource from = zobase::VVS_REMOTE_SRV);
    // Host side: force to a value; unforce() lets writes through again.
    void forceTo(const zobase::Variant& forcedValue);

    const zobase::Variant& current() const { return value; }
    const zobase::VariableInfo& description() const { return info; }
    void setDescription(const zobase::VariableInfo& description) { info = description; }
    zobase::VariableFlags getFlags() const { return flags; }
    void setFlags(zobase::VariableFlags newFlags) { flags = newFlags; }

    // Every value the library passed to setValue, in order, with its flag.
    const std::vector<zobase::Variant>& writes() const;
    const std::vector<bool>& writeFlags() const;
    void clearWrites();
    // Off: setValue keeps no journal and allocates nothing (for allocation-free cycles).
    void setRecordWrites(bool on) { recordWrites.store(on, std::memory_order_relaxed); }
    bool recordsWrites() const { return recordWrites.load(std::memory_order_relaxed); }

private:
    struct WriteJournal {
        std::vector<zobase::Variant> values;
        std::vector<bool> flags;
    };
    static const WriteJournal& noWrites();

    zobase::VariableState state;
    FaultInjector* faults;
    // Made on the first recorded write: most variables of a large store are
    // never written, and two empty vectors would cost each of them 64 bytes.
    std::unique_ptr<WriteJournal> journal;
    std::atomic<bool> recordWrites{true};
};

} // namespace refhost

#endif
