#ifndef ZOBASE_VARIABLE_H
#define ZOBASE_VARIABLE_H

#include <string>

#include "zobase/src/Type.h"
#include "zobase/src/TypedValue.h"
#include "zobase/src/VariableFlags.h"
#include "zobase/src/VariableInfo.h"
#include "zobase/src/VariableState.h"
#include "zobase/src/VariableValueSource.h"
#include "zobase/src/Variant.h"
#include "zobase/src/types/Alert.h"

namespace zobase {

// The library's view of one host variable. The host derives from it, keeps
// info, value and source current and receives every write through setValue.
class Variable {
public:
    explicit Variable(VariableFlags flags);

    virtual VariableState getStatus() const = 0;
    // Host-side bookkeeping; the library never calls these two.
    virtual void setStatus(VariableState state) = 0;
    virtual void setSource(VariableValueSource source) = 0;
    virtual ~Variable();
    // Takes over a new value. Reached only through set(), which always passes
    // flag true; the library never passes false, and what the flag means is
    // the host's. Reads answer from the cached value member, so store the new value
    // there before returning: a logic reads in the same cycle what the base
    // copied in. Inside a cycle it is called with the store's lock held; an
    // exception from it ends the cycle (see IVariableStore) or reaches the
    // caller of set() unchanged.
    virtual void setValue(const Variant& value, bool flag) = 0;

    const std::string& getName() const;
    Type getZoType() const;
    bool isDigit() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isRemote() const;
    bool isForced() const;
    bool isTestMode() const;
    VariableValueSource getSource() const;

    Variant get() const;
    void set(const Variant& newValue);
    void force();
    void unforce();

    long long getAsDigit() const;
    int getAsInt() const;
    unsigned int getAsUInt() const;
    long long getAsLongLong() const;
    unsigned long long getAsULongLong() const;
    std::string getAsString() const;
    types::Alert getAsAlert() const;

    std::string getDiagnosticString() const;

protected:
    VariableFlags flags;
    VariableInfo info;
    Variant value;
    VariableValueSource source;

    template <typename T> friend T getValue(const Variable& variable);

private:
    // The checked reads, out of line and out of the way of the fast ones.
    __attribute__((cold)) long long getAsDigitChecked() const;
    __attribute__((cold)) int getAsIntChecked() const;
    void setOtherAlternative(const Variant& newValue);
};

// Neither isWritable nor the forced bit is checked: the logic base copies
// imported values into inputs that a logic may only read, and forcing is
// honoured by the host's setValue. A value of the stored alternative, what a
// logic writes every cycle, goes to the host without further work.
inline void Variable::set(const Variant& newValue) {
    if (__builtin_expect(newValue.which() == value.which(), 1)) {
        setValue(newValue, true);
        return;
    }
    setOtherAlternative(newValue);
}

inline int Variable::getAsInt() const {
    const int* number = boost::get<int>(&value);
    if (__builtin_expect(info.readable && number != nullptr, 1)) {
        return *number;
    }
    return getAsIntChecked();
}

// A readable int is what a logic reads every cycle; everything else takes the
// general path with its checks and conversions.
inline long long Variable::getAsDigit() const {
    const int* number = boost::get<int>(&value);
    if (__builtin_expect(info.readable && number != nullptr, 1)) {
        return *number;
    }
    return getAsDigitChecked();
}

} // namespace zobase

#endif
