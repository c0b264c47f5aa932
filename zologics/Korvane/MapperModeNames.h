#ifndef KORVANE_MAPPER_MODE_NAMES_H
#define KORVANE_MAPPER_MODE_NAMES_H

// The words a person uses for the mapper's two mode settings and their
// modes, for hosts that show or take them by name (a desk simulator, a
// gateway's selector). The numbers they stand for are the contract's.

#include "zologics/Korvane/MapperContract.h"

namespace korvane {
namespace mapper {

// One mode setting: its word ("value" or "error"), its declaration key, and
// the names of its modes by number; any number but the first two acts as the
// last.
struct ModeNames {
    const char* which;
    const char* key;
    const char* names[3];
};

// Inline, so that each is one object that pointers may name.
inline constexpr ModeNames VALUE_MODE_NAMES = {"value", VALUE_MODE, {"follow", "manual", "hold"}};
inline constexpr ModeNames ERROR_MODE_NAMES = {"error", ERROR_MODE, {"input", "manual", "fixed"}};

static_assert(VALUE_MODE_FOLLOW == 0 && VALUE_MODE_MANUAL == 1 && ERROR_MODE_INPUT == 0 &&
                  ERROR_MODE_MANUAL == 1,
              "the names above are in the order of the mapper's mode numbers");

// The position in names of the mode a setting's value selects.
inline constexpr int modeIndex(long long value) {
    return value == 0 || value == 1 ? static_cast<int>(value) : 2;
}

} // namespace mapper
} // namespace korvane

#endif
