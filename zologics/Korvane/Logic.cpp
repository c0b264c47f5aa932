#include "Logic.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include <boost/lexical_cast.hpp>

#include "../../zobase/src/Exception.h"
#include "../../zobase/src/LocatedThrow.h"
#include "../../zobase/src/Variable.h"
#include "../../zobase/src/Variant.h"

namespace korvane {

const std::string Logic::TYPE = "Korvane";
const std::string Logic::VERSION = "0.3.13.1413";

namespace {

const long long MS_PER_S = 1000;
const int FIXED_ERROR_CODE = 8;

// Sums of host values may leave the int range; the nearest representable
// temperature is a better answer than a wrapped one.
int saturate(long long value) {
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// Settings and inputs are 32-bit quantities; the host may hand wider ones.
int low32(long long value) {
    return static_cast<int>(value);
}

} // namespace

Logic::Logic(const zobase::zologic::LogicConfig::ConfigSection& section,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
             zobase::IZoManager& manager, const zobase::zologic::LogicConfig::HeaderInfo& header)
    : ControlLogicBase(section, instance, manager, header),
      outputValue(getInstanceVariable("output.t.value")),
      outputError(getInstanceVariable("output.t.err")),
      calibration(getInstanceVariable("setting.t.calib.value")),
      manualValue(getInstanceVariable("setting.t.manual.value")),
      manualError(getInstanceVariable("setting.t.manual.err")),
      valueMode(getInstanceVariable("setting.t.value.mode")),
      errorMode(getInstanceVariable("setting.t.err.mode")),
      smoothing(getInstanceVariable("setting.t.smooth")),
      inputValue(getInstanceVariable("input.t.value")),
      inputError(getInstanceVariable("input.t.err")),
      smoothDelta(DEFAULT_SMOOTH_DELTA),
      smoothPeriod(DEFAULT_SMOOTH_PERIOD_S),
      smoothClock(DEFAULT_SMOOTH_PERIOD_S * MS_PER_S),
      firstSmoothStep(true),
      errorChanged(false) {
    const std::map<std::string, std::string>& settings = instance.section.kvSettings;

    const std::map<std::string, std::string>::const_iterator delta = settings.find(SMOOTH_DELTA);
    if (delta != settings.end()) {
        try {
            smoothDelta = boost::lexical_cast<int>(delta->second);
        } catch (const boost::bad_lexical_cast&) {
            ZOBASE_THROW(zobase::LogicException, "KVSetting \"smooth.delta\" is not an integer");
        }
    }

    const std::map<std::string, std::string>::const_iterator period =
        settings.find(SMOOTH_PERIOD);
    if (period != settings.end()) {
        try {
            smoothPeriod = boost::lexical_cast<int>(period->second);
        } catch (const boost::bad_lexical_cast&) {
            ZOBASE_THROW(zobase::LogicException, "KVSetting \"smooth.period\" is not an integer");
        }
        // 64-bit so that periods above 2147483 s stay exact.
        smoothClock.updatePeriod(static_cast<long long>(smoothPeriod) * MS_PER_S);
    }
}

Logic::~Logic() {}

void Logic::onLogicCall(bool /*firstCall: the first cycle is like every other*/) {
    const int valueModeNow = low32(valueMode.getAsDigit());
    const int errorModeNow = low32(errorMode.getAsDigit());
    const long long smoothingNow = smoothing.getAsDigit();
    const int manualErrorNow = low32(manualError.getAsDigit());
    const int manualValueNow = low32(manualValue.getAsDigit());
    const int present = low32(outputValue.getAsDigit());
    const int calibrationNow = low32(calibration.getAsDigit());

    int errorCode;
    if (errorModeNow == 0) {
        errorCode = low32(inputError.getAsDigit());
    } else if (errorModeNow == 1) {
        errorCode = manualErrorNow;
    } else {
        errorCode = FIXED_ERROR_CODE;
    }

    if (errorCode != low32(outputError.getAsDigit())) {
        errorChanged = true;
    }

    // inputValue is read only by the branches that need it.
    const auto calibratedInput = [&] {
        return saturate(static_cast<long long>(calibrationNow) + inputValue.getAsInt());
    };
    int newValue;
    if (valueModeNow == 1) {
        newValue = manualValueNow;
        firstSmoothStep = true;
    } else if (valueModeNow != 0) {
        newValue = present;
    } else if (smoothingNow == 0) {
        newValue = calibratedInput();
    } else if (!smoothClock.timeElapsed()) {
        newValue = present;
    } else {
        const int target = calibratedInput();
        int base = present;
        if (firstSmoothStep || errorChanged) {
            base = target;
            firstSmoothStep = false;
            errorChanged = false;
        }
        const long long distance = std::llabs(static_cast<long long>(base) - target);
        long long step = std::min<long long>(smoothDelta, distance);
        if (target < base) {
            step = -step;
        }
        newValue = saturate(base + step);
        smoothClock.reset();
    }

    outputError.set(zobase::Variant(errorCode));
    outputValue.set(zobase::Variant(newValue));
}

} // namespace korvane
