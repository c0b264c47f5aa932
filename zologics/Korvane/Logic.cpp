#include "zologics/Korvane/Logic.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include <boost/lexical_cast.hpp>
#include <boost/optional.hpp>

#include "zobase/src/Exception.h"
#include "zobase/src/LocatedThrow.h"
#include "zobase/src/Variable.h"
#include "zobase/src/Variant.h"

namespace korvane {

// The build hands down the project's version, so that bumping it there
// changes what the factory accepts.
const char* const mapper::VERSION = KORVANE_VERSION;

const std::string Logic::TYPE = mapper::TYPE;
const std::string Logic::VERSION = mapper::VERSION;

namespace {

const long long MS_PER_S = 1000;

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
int low32(long long value) { return static_cast<int>(value); }

// The setting's text as an int, none without the setting; a text that is no
// int throws boost::bad_lexical_cast.
boost::optional<int> intSetting(const std::map<std::string, std::string>& settings, const char* key) {
    const std::map<std::string, std::string>::const_iterator found = settings.find(key);
    if (found == settings.end()) {
        return boost::none;
    }
    return boost::lexical_cast<int>(found->second);
}

} // namespace

Logic::Logic(const zobase::zologic::LogicConfig::ConfigSection& section,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance, zobase::IZoManager& manager,
             const zobase::zologic::LogicConfig::HeaderInfo& header)
    : ControlLogicBase(section, instance, manager, header),
      outputValue(getInstanceVariable(mapper::OUTPUT_VALUE)),
      outputError(getInstanceVariable(mapper::OUTPUT_ERROR)),
      calibration(getInstanceVariable(mapper::CALIBRATION)),
      manualValue(getInstanceVariable(mapper::MANUAL_VALUE)),
      manualError(getInstanceVariable(mapper::MANUAL_ERROR)),
      valueMode(getInstanceVariable(mapper::VALUE_MODE)),
      errorMode(getInstanceVariable(mapper::ERROR_MODE)),
      smoothing(getInstanceVariable(mapper::SMOOTHING)),
      inputValue(getInstanceVariable(mapper::INPUT_VALUE)),
      inputError(getInstanceVariable(mapper::INPUT_ERROR)),
      smoothDelta(mapper::DEFAULT_SMOOTH_DELTA),
      smoothPeriod(mapper::DEFAULT_SMOOTH_PERIOD_S),
      smoothClock(mapper::DEFAULT_SMOOTH_PERIOD_S * MS_PER_S),
      firstSmoothStep(true),
      errorChanged(false) {
    const std::map<std::string, std::string>& settings = instance.section.kvSettings;
    // The delta is read first, so that it is the one reported when both are malformed.
    const char* reading = mapper::SMOOTH_DELTA;
    try {
        if (const boost::optional<int> delta = intSetting(settings, reading)) {
            smoothDelta = *delta;
        }
        reading = mapper::SMOOTH_PERIOD;
        if (const boost::optional<int> period = intSetting(settings, reading)) {
            smoothPeriod = *period;
            // 64-bit so that periods above 2147483 s stay exact.
            smoothClock.updatePeriod(static_cast<long long>(smoothPeriod) * MS_PER_S);
        }
    } catch (const boost::bad_lexical_cast&) {
        ZOBASE_THROW(zobase::LogicException, std::string("KVSetting \"") + reading + "\" is not an integer");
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
    if (errorModeNow == mapper::ERROR_MODE_INPUT) {
        errorCode = low32(inputError.getAsDigit());
    } else if (errorModeNow == mapper::ERROR_MODE_MANUAL) {
        errorCode = manualErrorNow;
    } else {
        errorCode = mapper::FIXED_ERROR_CODE;
    }

    if (errorCode != low32(outputError.getAsDigit())) {
        errorChanged = true;
    }

    // inputValue is read only by the branches that need it.
    const auto calibratedInput = [&] {
        return saturate(static_cast<long long>(calibrationNow) + inputValue.getAsInt());
    };
    int newValue;
    if (valueModeNow == mapper::VALUE_MODE_MANUAL) {
        newValue = manualValueNow;
        firstSmoothStep = true;
    } else if (valueModeNow != mapper::VALUE_MODE_FOLLOW) {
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
        // A negative delta steps away from the target; that is intended (the
        // rule holds for any delta), so it is not clamped.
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
