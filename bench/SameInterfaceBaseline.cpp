/*
 * Binds ten host variables by name once, then computes a mapper's error code and value from them
 * on each cycle() call. The cycle reads through readInt, which the template argument steers to an
 * unchecked or a checked read, and writes both outputs before it unlocks the store. Between calls
 * the object keeps the time of the last smoothing step and two flags that make the next due step
 * jump to its target.
 */
#include "bench/SameInterfaceBaseline.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include <time.h>

#include <boost/variant/get.hpp>

#include "zobase/src/zologic/IVariableStore.h"

namespace bench {

namespace {

// A logic has no unchecked read; a subclass may name the protected cache, and
// a member pointer formed there reads it in place. get() would copy a Variant,
// which costs more than the library's checked read. The variables hold ints,
// and the compiler is told so: no alternative is tested either.
struct CachedValue : zobase::Variable {
    static int of(const zobase::Variable& variable) {
        const int* number = boost::relaxed_get<int>(&(variable.*(&CachedValue::value)));
        if (number == nullptr) {
            __builtin_unreachable();
        }
        return *number;
    }
};

struct CheckedValue : zobase::Variable {
    static int of(const zobase::Variable& variable) {
        const int* number = boost::get<int>(&(variable.*(&CheckedValue::value)));
        // The null test must come before the dereference: the pointer form of boost::get returns
        // null when the variant holds another type.
        if (__builtin_expect((variable.*(&CheckedValue::info)).readable && number != nullptr, 1)) {
            return *number;
        }
        refuse(variable);
    }
    // Kept out of line so that building the message adds no code to the read path; being noreturn,
    // it also lets of() end without a return.
    [[noreturn]] __attribute__((cold, noinline)) static void refuse(const zobase::Variable& variable) {
        throw std::runtime_error("hand cycle: " + variable.getName() + " is not a readable int");
    }
};

template <Reads reads> int readInt(const zobase::Variable& variable) {
    return reads == Reads::Cached ? CachedValue::of(variable) : CheckedValue::of(variable);
}

// The pointers are kept for the object's life, so the variables must outlive it. A missing name
// throws here, during construction, and not in a cycle.
zobase::Variable* bindByName(zobase::IZoManager& manager, const std::string& name) {
    zobase::Variable* variable = manager.getVariableStore().findVariable(name);
    if (variable == nullptr) {
        throw std::runtime_error("no host variable " + name);
    }
    return variable;
}

long long monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000LL + static_cast<long long>(now.tv_nsec) / 1000000LL;
}

// Callers add in long long first, so INT_MAX + 10 arrives intact and is clamped to INT_MAX instead
// of overflowing.
int saturate(long long value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

template <Reads reads>
HandCycle<reads>::HandCycle(zobase::IZoManager& manager, const std::string& prefix, int smoothDelta,
                            long long smoothPeriodMs)
    : manager(manager),
      outputValue(bindByName(manager, prefix + "output.t.value")),
      outputError(bindByName(manager, prefix + "output.t.err")),
      calibration(bindByName(manager, prefix + "setting.t.calib.value")),
      manualValue(bindByName(manager, prefix + "setting.t.manual.value")),
      manualError(bindByName(manager, prefix + "setting.t.manual.err")),
      valueMode(bindByName(manager, prefix + "setting.t.value.mode")),
      errorMode(bindByName(manager, prefix + "setting.t.err.mode")),
      smoothing(bindByName(manager, prefix + "setting.t.smooth")),
      inputValue(bindByName(manager, prefix + "input.t.value")),
      inputError(bindByName(manager, prefix + "input.t.err")),
      smoothDelta(smoothDelta),
      smoothPeriodMs(smoothPeriodMs),
      stepStartMs(monotonicMs()) {}

template <Reads reads> __attribute__((noinline)) void HandCycle<reads>::cycle() {
    zobase::IVariableStore& store = manager.getVariableStore();
    store.lock();
    const int valueModeNow = readInt<reads>(*valueMode);
    const int errorModeNow = readInt<reads>(*errorMode);
    const int smoothingNow = readInt<reads>(*smoothing);
    const int manualErrorNow = readInt<reads>(*manualError);
    const int manualValueNow = readInt<reads>(*manualValue);
    const int present = readInt<reads>(*outputValue);
    const int calibrationNow = readInt<reads>(*calibration);

    int errorCode;
    if (errorModeNow == 0) {
        errorCode = readInt<reads>(*inputError);
    } else if (errorModeNow == 1) {
        errorCode = manualErrorNow;
    } else {
        errorCode = 8;
    }
    // Compares with the old output, so it must run before the writes below. The flag is only
    // raised here and stays up until a smoothing step consumes it.
    if (errorCode != readInt<reads>(*outputError)) {
        errorChanged = true;
    }

    int newValue;
    if (valueModeNow == 1) {
        newValue = manualValueNow;
        // Manual mode rearms the jump: the first due smoothing step afterwards goes straight to
        // the target.
        firstSmoothStep = true;
    } else if (valueModeNow != 0) {
        newValue = present;
    } else if (smoothingNow == 0) {
        // The window is inclusive: with a period of 5000, an elapsed time of 5000 still holds the
        // value and 5001 lets a step through. A period of 0 steps on every cycle.
        newValue = saturate(static_cast<long long>(calibrationNow) + readInt<reads>(*inputValue));
    } else if (smoothPeriodMs != 0 && smoothPeriodMs - (monotonicMs() - stepStartMs) >= 0) {
        newValue = present;
    } else {
        const int target = saturate(static_cast<long long>(calibrationNow) + readInt<reads>(*inputValue));
        int base = present;
        if (firstSmoothStep || errorChanged) {
            base = target;
            firstSmoothStep = false;
            errorChanged = false;
        }
        // The step is capped by the distance left, so it can't overshoot. With a delta of 5, base
        // 20 and target 12 give 15, and the next step gives 12.
        long long step = std::min<long long>(smoothDelta, std::llabs(static_cast<long long>(base) - target));
        if (target < base) {
            step = -step;
        }
        newValue = saturate(base + step);
        stepStartMs = monotonicMs();
    }

    outputError->setValue(zobase::Variant(errorCode), true);
    outputValue->setValue(zobase::Variant(newValue), true);
    store.unlock();
}

// The member definitions live in this file, so other files can link only against the variants
// instantiated here.
template class HandCycle<Reads::Cached>;
template class HandCycle<Reads::Checked>;

} // namespace bench
