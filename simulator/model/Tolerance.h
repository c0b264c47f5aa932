#ifndef KORVANE_SIM_MODEL_TOLERANCE_H
#define KORVANE_SIM_MODEL_TOLERANCE_H

#include <boost/optional.hpp>

namespace korvanesim {

// How far a trace may lie from its reference. No value tolerance: integer
// comparison; nothing tolerated: exact equality.
struct Tolerance {
    double absolute = 0; // in the variable's unit
    double relative = 0; // of the reference value's magnitude; the larger of the two applies
    long long timeMs = 0; // how early or late a value may come
};

// A scenario's tolerance for one variable: the parts it gives replace the
// command line's.
struct ToleranceOverride {
    boost::optional<double> absolute;
    boost::optional<double> relative;
    boost::optional<long long> timeMs;

    Tolerance over(Tolerance base) const {
        if (absolute) {
            base.absolute = *absolute;
        }
        if (relative) {
            base.relative = *relative;
        }
        if (timeMs) {
            base.timeMs = *timeMs;
        }
        return base;
    }
};

} // namespace korvanesim

#endif
