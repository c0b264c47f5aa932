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

int saturate(long long value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

HandMapper::HandMapper(zobase::IZoManager& manager, const std::string& prefix, int smoothDelta,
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

__attribute__((noinline)) void HandMapper::cycle() {
    zobase::IVariableStore& store = manager.getVariableStore();
    store.lock();
    const int valueModeNow = CachedValue::of(*valueMode);
    const int errorModeNow = CachedValue::of(*errorMode);
    const int smoothingNow = CachedValue::of(*smoothing);
    const int manualErrorNow = CachedValue::of(*manualError);
    const int manualValueNow = CachedValue::of(*manualValue);
    const int present = CachedValue::of(*outputValue);
    const int calibrationNow = CachedValue::of(*calibration);

    int errorCode;
    if (errorModeNow == 0) {
        errorCode = CachedValue::of(*inputError);
    } else if (errorModeNow == 1) {
        errorCode = manualErrorNow;
    } else {
        errorCode = 8;
    }
    if (errorCode != CachedValue::of(*outputError)) {
        errorChanged = true;
    }

    int newValue;
    if (valueModeNow == 1) {
        newValue = manualValueNow;
        firstSmoothStep = true;
    } else if (valueModeNow != 0) {
        newValue = present;
    } else if (smoothingNow == 0) {
        newValue = saturate(static_cast<long long>(calibrationNow) + CachedValue::of(*inputValue));
    } else if (smoothPeriodMs != 0 && smoothPeriodMs - (monotonicMs() - stepStartMs) >= 0) {
        newValue = present;
    } else {
        const int target = saturate(static_cast<long long>(calibrationNow) + CachedValue::of(*inputValue));
        int base = present;
        if (firstSmoothStep || errorChanged) {
            base = target;
            firstSmoothStep = false;
            errorChanged = false;
        }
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

} // namespace bench
