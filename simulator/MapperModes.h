#ifndef KORVANE_SIM_MAPPER_MODES_H
#define KORVANE_SIM_MAPPER_MODES_H

#include "zologics/Korvane/MapperContract.h"

namespace korvanesim {

// One of the mapper's two mode settings as korvane-sim names it: the word a
// scenario uses for it, the declaration key of its variable, and the names
// of its modes, by number; any number but the first two acts as the last.
struct MapperModes {
    const char* which; // "value" or "error"
    const char* key;
    const char* names[3];
};

// Inline, so that each is one object that pointers may name.
inline const MapperModes VALUE_MODES = {"value", korvane::mapper::VALUE_MODE, {"follow", "manual", "hold"}};
inline const MapperModes ERROR_MODES = {"error", korvane::mapper::ERROR_MODE, {"input", "manual", "fixed"}};

static_assert(korvane::mapper::VALUE_MODE_FOLLOW == 0 && korvane::mapper::VALUE_MODE_MANUAL == 1 &&
                  korvane::mapper::ERROR_MODE_INPUT == 0 && korvane::mapper::ERROR_MODE_MANUAL == 1,
              "the names above are in the order of the mapper's mode numbers");

// The position in names of the mode a setting's value selects.
inline int modeIndex(long long value) { return value == 0 || value == 1 ? static_cast<int>(value) : 2; }

} // namespace korvanesim

#endif
