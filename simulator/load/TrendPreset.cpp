#include "simulator/load/TrendPreset.h"

namespace korvanesim {

namespace {

struct Preset {
    const char* name;
    bool wide;
    const char* time;
    const char* point;
    const char* value;
    char annotation;
    TrendTimeUnit unit;
};

// Each as its tool writes it by default; docs/formats.md gives the steps that make the file.
const Preset PRESETS[] = {
    // History panel, "Download data": entity_id,state,last_changed with UTC timestamps.
    {"home-assistant", false, "last_changed", "entity_id", "state", '\0', TrendTimeUnit::SECONDS},
    // influx query --raw: #group/#datatype/#default annotations, RFC 3339 times.
    {"influxdb", false, "_time", "_field", "_value", '#', TrendTimeUnit::SECONDS},
    // Inspect > Data > Download CSV with "Formatted data" off: epoch milliseconds.
    {"grafana", true, "Time", "", "", '\0', TrendTimeUnit::MILLISECONDS},
};

} // namespace

bool applyTrendPreset(const std::string& name, TrendColumns& columns) {
    for (const Preset& preset : PRESETS) {
        if (name != preset.name) {
            continue;
        }
        columns.wide = preset.wide;
        columns.time = preset.time;
        if (!preset.wide) {
            columns.point = preset.point;
            columns.value = preset.value;
        }
        columns.dialect.annotation = preset.annotation;
        columns.dialect.unit = preset.unit;
        return true;
    }
    return false;
}

std::string trendPresetNames() {
    std::string names;
    for (const Preset& preset : PRESETS) {
        names += (names.empty() ? "\"" : ", \"") + std::string(preset.name) + "\"";
    }
    return names;
}

} // namespace korvanesim
