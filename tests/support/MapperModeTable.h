#ifndef TESTS_SUPPORT_MAPPER_MODE_TABLE_H
#define TESTS_SUPPORT_MAPPER_MODE_TABLE_H

// The mapper's modes as the allocation tests and the benchmarks drive them,
// so that both measure the same cases under the same names.

namespace testsupport {

struct MapperModeCase {
    const char* name;
    int valueMode;
    int errorMode;
    int smoothing;
    int calibration;
    // Move the virtual clock past the smoothing period before every cycle.
    bool stepDue;
    // What the mapper publishes with input 212 and error 3, manual 150 and
    // error 4, and a present output of 77.
    int expectedValue;
    int expectedError;
};

inline constexpr MapperModeCase MAPPER_MODES[] = {
    {"follow", 0, 0, 0, 0, false, 212, 3},
    {"follow_calibrated", 0, 0, 0, -3, false, 209, 3},
    {"smoothing_step_due", 0, 0, 1, -3, true, 209, 3},
    {"smoothing_between_steps", 0, 0, 1, -3, false, 77, 3},
    {"manual", 1, 1, 0, -3, false, 150, 4},
    {"hold", 2, 0, 0, -3, false, 77, 3},
    {"error_mode_2", 0, 2, 0, -3, false, 209, 8},
};
inline constexpr int MAPPER_MODE_COUNT = sizeof(MAPPER_MODES) / sizeof(MAPPER_MODES[0]);

} // namespace testsupport

#endif
