#ifndef KORVANE_SIM_EXPECTATION_H
#define KORVANE_SIM_EXPECTATION_H

#include <climits>
#include <string>
#include <vector>

#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"

namespace korvanesim {

// One check of a scenario's "expect" list, already resolved against the
// configuration: names known, values in the variable's declared type, times
// in milliseconds of virtual time. Intervals are closed; an open end is 0 or
// LLONG_MAX.
struct Expectation {
    enum Kind {
        EQUALS, // value == `value` at every cycle in [fromMs, toMs]
        BETWEEN, // low <= value <= high at every cycle in [fromMs, toMs]
        MAX_STEP, // |value - previous| <= maxStep between cycles in [fromMs, toMs]
        SETTLES, // comes within tolerance of `value` by deadlineMs (counting from fromMs), stays holdMs
        ALERT, // alertId scheduled (present) or not in [fromMs, toMs]
        LOG // a line of `level` containing `contains`, present or not, in [fromMs, toMs]
    };

    Kind kind = EQUALS;
    std::string pointer; // JSON pointer in the scenario file, "/expect/2"
    std::string note; // the author's name for it, may be empty
    long long fromMs = 0;
    long long toMs = LLONG_MAX;
    bool firstCycleOnly = false; // "at": the first cycle at or after fromMs

    std::string variable; // host-wide name
    zobase::Type type = zobase::T_UNKNOWN;
    zobase::Variant value;
    zobase::Variant low;
    zobase::Variant high;
    long long maxStep = 0;
    long long tolerance = 0;
    long long deadlineMs = 0;
    long long holdMs = 0;
    std::string referenceText; // SETTLES: what fromMs stands for, "120 s" or "event /events/5"

    std::string alertId;
    std::string instance; // ALERT: empty for any instance
    std::string level; // LOG: "DEBUG", "INFO", "WARNING", "ERROR"
    std::string contains; // LOG: may be empty
    bool present = true; // ALERT, LOG

    // What the expectation asks for, in words: the "expected" of a failure.
    std::string describe() const;
};

} // namespace korvanesim

#endif
