#ifndef ZOBASE_ZOLOGIC_IVARIABLE_STORE_H
#define ZOBASE_ZOLOGIC_IVARIABLE_STORE_H

#include <string>

namespace zobase {

class Variable;
struct VariableInfo;

// The host's variables by host-wide name, and the lock that guards their
// values during a cycle. The host owns the store and every variable in it;
// the library never creates, copies or deletes either.
//
// The lock: callLogic calls lock() once at its start and unlock() once at its
// end, on the same thread, and never nests them, so the lock need not be
// re-entrant. In between, the cycle's copies and the logic's writes reach the
// host's Variable::setValue; a logic's own lookups, logs and alert calls from
// onLogicCall also run there, with the lock held, so the store's operations
// must not wait for that lock themselves. Construction (binding) runs
// without it. If lock() throws, the cycle has not begun and nothing is
// unlocked. If anything after it throws, unlock() is called before the
// exception reaches the host; an exception from that unlock is dropped, as the
// first one is what the host must see. On the normal path an exception from
// unlock() reaches the host.
class IVariableStore {
public:
    virtual ~IVariableStore() {}
    // Creates or finds the described variable and returns it, never null; the
    // pointer must stay valid for the life of every logic bound to it. Called
    // while a logic is constructed.
    virtual Variable* registerVariable(const VariableInfo& info) = 0;
    // Null exactly when no variable of that name exists; a null answer is no
    // error to the library. A non-null pointer must stay valid as above.
    virtual Variable* findVariable(const std::string& name) = 0;
    // Excludes every other access to the host's variables until unlock().
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

} // namespace zobase

#endif
