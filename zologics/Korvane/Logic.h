/*
 * Declares a logic that binds its variables once, at construction, and reads their values anew in
 * onLogicCall. The clock and the two flags carry smoothing state from one cycle to the next, so
 * each instance needs its own object.
 */
#ifndef KORVANE_LOGIC_H
#define KORVANE_LOGIC_H

#include <string>

#include "helpers/SimpleClock.h"
#include "zobase/src/zologic/ControlLogicBase.h"
#include "zologics/Korvane/MapperContract.h"

namespace zobase {
class Variable;
}

namespace korvane {

// Temperature mapper: calibration offset, manual override, hold, error-code
// selection and rate-limited smoothing, once per host cycle.
class Logic : public zobase::zologic::ControlLogicBase {
public:
    static const std::string TYPE;
    static const std::string VERSION;
    // Also members, for code that names them through Logic; MapperContract.h
    // is their home.
    static constexpr const char* SMOOTH_DELTA = mapper::SMOOTH_DELTA;
    static constexpr int DEFAULT_SMOOTH_DELTA = mapper::DEFAULT_SMOOTH_DELTA;
    static constexpr const char* SMOOTH_PERIOD = mapper::SMOOTH_PERIOD;
    static constexpr int DEFAULT_SMOOTH_PERIOD_S = mapper::DEFAULT_SMOOTH_PERIOD_S;

    Logic(const zobase::zologic::LogicConfig::ConfigSection& section,
          const zobase::zologic::LogicConfig::InstanceDefinition& instance, zobase::IZoManager& manager,
          const zobase::zologic::LogicConfig::HeaderInfo& header);
    ~Logic() override;

protected:
    void onLogicCall(bool firstCall) override;

private:
    // Bound from the base's instance map, which the base constructor has filled before these
    // initialise.
    zobase::Variable& outputValue;
    zobase::Variable& outputError;
    zobase::Variable& calibration;
    zobase::Variable& manualValue;
    zobase::Variable& manualError;
    zobase::Variable& valueMode;
    zobase::Variable& errorMode;
    zobase::Variable& smoothing;
    zobase::Variable& inputValue;
    zobase::Variable& inputError;
    // Largest step towards the target: with 5, going from 20 to 32 gives 25, 30, 32.
    int smoothDelta;
    int smoothPeriod;
    zohelpers::SimpleClock smoothClock;
    // Set again by every manual cycle, so the next smoothing step jumps straight to the target.
    bool firstSmoothStep;
    // Stays set until a smoothing step uses it.
    bool errorChanged;
};

} // namespace korvane

#endif
