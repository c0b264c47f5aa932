#ifndef KORVANE_SIM_LOAD_TREND_PRESET_H
#define KORVANE_SIM_LOAD_TREND_PRESET_H

#include <string>
#include <vector>

#include "simulator/load/TrendReader.h"

namespace korvanesim {

// The layout, column names and dialect of a tool's export, by the preset's
// name; false for a name that is none. The scenario's own keys override them.
bool applyTrendPreset(const std::string& name, TrendColumns& columns);

// The presets' names, in the order they are tried when a file's form is guessed.
std::vector<std::string> trendPresets();

// The presets' names, quoted and joined, for a message.
std::string trendPresetNames();

} // namespace korvanesim

#endif
