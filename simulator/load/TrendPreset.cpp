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
    bool findHeader;
    const char* timePattern;
    TrendOrder order;
    bool padShortRows;
};

// Each as its tool writes it by default; docs/formats.md gives the steps that make the file.
const Preset PRESETS[] = {
    // History panel, "Download data": entity_id,state,last_changed with UTC timestamps,
    // one entity's rows after another's; a thermostat's attribute columns widen the
    // header, and the other entities' rows stay short.
    {"home-assistant", false, "last_changed", "entity_id", "state", '\0', TrendTimeUnit::SECONDS, false, "",
     TrendOrder::GROUPED, true},
    // influx query --raw: #group/#datatype/#default annotations, RFC 3339 times, one
    // table a series.
    {"influxdb", false, "_time", "_field", "_value", '#', TrendTimeUnit::SECONDS, false, "", TrendOrder::GROUPED,
     false},
    // Inspect > Data > Download CSV with "Formatted data" off: epoch milliseconds.
    {"grafana", true, "Time", "", "", '\0', TrendTimeUnit::MILLISECONDS, false, "", TrendOrder::TIME, false},
    // The same with the "Series to rows" transformation: Time,Metric,Value, newest first.
    {"grafana-series-to-rows", false, "Time", "Metric", "Value", '\0', TrendTimeUnit::MILLISECONDS, false, "",
     TrendOrder::NEWEST_FIRST, false},
    // A history export: lines before "Timestamp,Trend Flags,Status,Value", times as
    // 15-Oct-26 12:43:20 PM CET (the scenario's "zones" give the abbreviations' offsets).
    {"building-management", true, "Timestamp", "", "", '\0', TrendTimeUnit::SECONDS, true,
     "%d-%b-%y %I:%M:%S %p %Z", TrendOrder::TIME, false},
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
        columns.dialect.findHeader = preset.findHeader;
        columns.dialect.timePattern = preset.timePattern;
        columns.dialect.order = preset.order;
        columns.dialect.padShortRows = preset.padShortRows;
        return true;
    }
    return false;
}

std::vector<std::string> trendPresets() {
    std::vector<std::string> names;
    for (const Preset& preset : PRESETS) {
        names.push_back(preset.name);
    }
    return names;
}

std::string trendPresetNames() {
    std::string names;
    for (const Preset& preset : PRESETS) {
        names += (names.empty() ? "\"" : ", \"") + std::string(preset.name) + "\"";
    }
    return names;
}

} // namespace korvanesim
