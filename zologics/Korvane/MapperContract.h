#ifndef KORVANE_MAPPER_CONTRACT_H
#define KORVANE_MAPPER_CONTRACT_H

// What a host needs to configure the temperature mapper: the type and version
// its factory serves, the ten declaration keys of an instance, the meaning of
// the two mode settings and the two key/value settings. Everything that names
// one of these facts takes it from here.

namespace korvane {
namespace mapper {

// The configuration header's type name.
constexpr const char* TYPE = "Korvane";
// The version the factory reports; it accepts configurations whose version
// differs from it in the last component only. Set by the build.
extern const char* const VERSION;

// Declaration keys of the instance's own section; all ten must be declared.
constexpr const char* OUTPUT_VALUE = "output.t.value";
constexpr const char* OUTPUT_ERROR = "output.t.err";
constexpr const char* CALIBRATION = "setting.t.calib.value";
constexpr const char* MANUAL_VALUE = "setting.t.manual.value";
constexpr const char* MANUAL_ERROR = "setting.t.manual.err";
constexpr const char* VALUE_MODE = "setting.t.value.mode";
constexpr const char* ERROR_MODE = "setting.t.err.mode";
constexpr const char* SMOOTHING = "setting.t.smooth";
constexpr const char* INPUT_VALUE = "input.t.value";
constexpr const char* INPUT_ERROR = "input.t.err";

// The ten keys in the order the mapper binds them.
inline constexpr const char* KEYS[] = {OUTPUT_VALUE, OUTPUT_ERROR, CALIBRATION, MANUAL_VALUE, MANUAL_ERROR,
                                       VALUE_MODE,   ERROR_MODE,   SMOOTHING,   INPUT_VALUE,  INPUT_ERROR};
constexpr int KEY_COUNT = sizeof(KEYS) / sizeof(KEYS[0]);

// VALUE_MODE: follow the calibrated input (smoothed while SMOOTHING is not
// zero), take MANUAL_VALUE, or, for any other number, hold the output.
constexpr int VALUE_MODE_FOLLOW = 0;
constexpr int VALUE_MODE_MANUAL = 1;

// ERROR_MODE: pass INPUT_ERROR on, take MANUAL_ERROR, or, for any other
// number, publish FIXED_ERROR_CODE.
constexpr int ERROR_MODE_INPUT = 0;
constexpr int ERROR_MODE_MANUAL = 1;
#ifndef KORVANE_FIXED_ERROR_CODE_OVERRIDE
constexpr int FIXED_ERROR_CODE = 8;
#else
// Only the test suite's deliberately changed plug-in, which a diff must tell apart.
constexpr int FIXED_ERROR_CODE = KORVANE_FIXED_ERROR_CODE_OVERRIDE;
#endif

// Key/value settings of the instance's section, integers as text, and what
// the mapper uses without them.
constexpr const char* SMOOTH_DELTA = "smooth.delta";
constexpr int DEFAULT_SMOOTH_DELTA = 5;
constexpr const char* SMOOTH_PERIOD = "smooth.period";
constexpr int DEFAULT_SMOOTH_PERIOD_S = 5;

} // namespace mapper
} // namespace korvane

#endif
