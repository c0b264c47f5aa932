#ifndef ZOBASE_ZOLOGIC_IVARIABLE_STORE_H
#define ZOBASE_ZOLOGIC_IVARIABLE_STORE_H

#include <string>

namespace zobase {

class Variable;
struct VariableInfo;

// The host's variables by host-wide name.
class IVariableStore {
public:
    virtual ~IVariableStore() {}
    // Creates or finds the described variable; never null.
    virtual Variable* registerVariable(const VariableInfo& info) = 0;
    // Null exactly when no variable of that name exists.
    virtual Variable* findVariable(const std::string& name) = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

} // namespace zobase

#endif
