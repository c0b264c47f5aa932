#ifndef KORVANE_SIM_MAPPER_MODES_H
#define KORVANE_SIM_MAPPER_MODES_H

#include <string>

namespace korvanesim {

// One of the mapper's two mode settings: the name a scenario gives it, the
// declaration key of its variable, and the names of its modes, by number.
// Any number but 0 and 1 acts as the last mode.
struct MapperModes {
    const char* which;  // "value" or "error"
    const char* key;
    const char* names[3];
};

// Inline, so that each is one object that pointers may name.
inline const MapperModes VALUE_MODES = {"value", "setting.t.value.mode", {"follow", "manual", "hold"}};
inline const MapperModes ERROR_MODES = {"error", "setting.t.err.mode", {"input", "manual", "fixed"}};

// The position in names of the mode a setting's value selects.
inline int modeIndex(long long value) {
    return value == 0 || value == 1 ? static_cast<int>(value) : 2;
}

} // namespace korvanesim

#endif
