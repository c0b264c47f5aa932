#ifndef KORVANE_LOGIC_H
#define KORVANE_LOGIC_H

#include <string>

#include "../../helpers/SimpleClock.h"
#include "../../zobase/src/zologic/ControlLogicBase.h"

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
    // The key/value settings of an instance the mapper reads, and what it
    // uses without them.
    static constexpr const char* SMOOTH_DELTA = "smooth.delta";
    static constexpr int DEFAULT_SMOOTH_DELTA = 5;
    static constexpr const char* SMOOTH_PERIOD = "smooth.period";
    static constexpr int DEFAULT_SMOOTH_PERIOD_S = 5;

    Logic(const zobase::zologic::LogicConfig::ConfigSection& section,
          const zobase::zologic::LogicConfig::InstanceDefinition& instance,
          zobase::IZoManager& manager, const zobase::zologic::LogicConfig::HeaderInfo& header);
    ~Logic() override;

protected:
    void onLogicCall(bool firstCall) override;

private:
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
    int smoothDelta;
    int smoothPeriod;
    zohelpers::SimpleClock smoothClock;
    bool firstSmoothStep;
    bool errorChanged;
};

} // namespace korvane

#endif
