/*
 * Turns a scenario's record list into a trace layout, and then into one row of integers a cycle.
 * The constructor first finds which recorded names are error codes, modes or status variables,
 * then creates a series and a variable pointer for each name in the same pass. cycleDone reads the
 * variables into one buffer and shows it to the attached sinks. Position r means the same variable
 * in the series, the pointers and the values, so these must grow together.
 */
#include "simulator/run/TraceRecorder.h"

#include <map>
#include <set>
#include <string>

#include "reference-host/Manager.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "simulator/load/TrendInput.h"
#include "simulator/model/Scenario.h"
#include "hostkit/HostBuilder.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zologics/Korvane/MapperContract.h"
#include "zologics/Korvane/MapperModeNames.h"

namespace korvanesim {

namespace {

using korvane::mapper::ModeNames;

bool mentionsCode(const std::string& text) {
    // A case-sensitive match anywhere in the name: "room1/error" and "plant/mode" count,
    // "plant/Mode" does not.
    return text.find("err") != std::string::npos || text.find("mode") != std::string::npos;
}

// Of the recorded names, those bound to an error-code or mode key in any
// instance. Only the recorded ones are kept: a fleet's whole set of bound names
// would be a few hundred bytes an instance, freed again before the cycles.
std::set<std::string> namesBoundToCodeKeys(const korvanekit::LoadedConfig& config,
                                           const std::set<std::string>& recorded) {
    using namespace korvane::mapper;
    static const char* const keys[] = {INPUT_ERROR, OUTPUT_ERROR, MANUAL_ERROR, VALUE_MODE, ERROR_MODE};
    std::set<std::string> names;
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        for (const char* key : keys) {
            boost::optional<std::string> bound = config.boundName(i, key);
            // A key without a bound name in this instance is passed over.
            if (bound && recorded.count(*bound) != 0) {
                names.insert(*bound);
            }
        }
    }
    return names;
}

// Of the recorded names, those bound to one of the mapper's mode settings,
// with its modes (the first instance's binding wins).
std::map<std::string, const ModeNames*> namesBoundToModes(const korvanekit::LoadedConfig& config,
                                                          const std::set<std::string>& recorded) {
    std::map<std::string, const ModeNames*> names;
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        // Within one instance the value mode comes first, so a name bound to both settings gets
        // the value mode's names: emplace leaves an existing entry alone.
        for (const ModeNames* modes :
             {&korvane::mapper::VALUE_MODE_NAMES, &korvane::mapper::ERROR_MODE_NAMES}) {
            boost::optional<std::string> bound = config.boundName(i, modes->key);
            if (bound && recorded.count(*bound) != 0) {
                names.emplace(*bound, modes);
            }
        }
    }
    return names;
}

} // namespace

TraceRecorder::TraceRecorder(const korvanekit::BuiltHost& host, const Scenario& scenario) {
    const korvanekit::LoadedConfig& config = host.config();
    traceLayout.title = scenario.title;
    traceLayout.unit = scenario.unit;
    traceLayout.times = scenario.times;
    const std::set<std::string> recordedNames(scenario.record.begin(), scenario.record.end());
    std::set<std::string> codeNames = namesBoundToCodeKeys(config, recordedNames);
    std::map<std::string, const ModeNames*> modeNames = namesBoundToModes(config, recordedNames);
    std::set<std::string> statusNames;
    if (scenario.trend) {
        for (const TrendPoint& point : scenario.trend->points) {
            for (const auto& text : point.textMeanings()) {
                // A meaning without a variable has no series to mark as a status.
                if (!text.second.variable.empty()) {
                    statusNames.insert(text.second.variable);
                }
            }
        }
        // Only a timestamp start ties the trace to wall time; with another form, or no start,
        // wallOriginMs keeps its default.
        if (scenario.trend->start && scenario.trend->start->form == TrendTimeForm::TIMESTAMP) {
            traceLayout.wallOriginMs = scenario.trend->start->ms;
        }
    }
    for (const std::string& name : scenario.record) {
        refhost::HostVariable* variable = &host.registered(name, scenario.fileName + ": /record");
        TraceSeries series;
        series.name = name;
        // Either test is enough: a name bound to a code key counts even when its text gives no
        // hint.
        series.isCode = mentionsCode(name) || codeNames.count(name) != 0;
        auto modes = modeNames.find(name);
        series.modes = modes == modeNames.end() ? nullptr : modes->second;
        series.status = statusNames.count(name) != 0;
        recorded.push_back(variable);
        traceLayout.series.push_back(series);
    }
    traceLayout.markers.reserve(scenario.events.size());
    for (const ScenarioEvent& event : scenario.events) {
        traceLayout.markers.push_back(TraceMarker{event.atMs, event.label});
    }
    // Sized once, after the last series, as cycleDone writes by index.
    values.resize(recorded.size());
}

void TraceRecorder::cycleDone(long long cycle, long long nowMs) {
    for (std::size_t r = 0; r < recorded.size(); ++r) {
        values[r] = zobase::getVariantAsDigit(recorded[r]->current());
    }
    for (TraceSink* sink : sinks) {
        // The buffer is overwritten in the next cycle, so a sink that needs the values later has
        // to copy them.
        sink->sample(cycle, nowMs, values.data());
    }
    lastMs = nowMs;
}

} // namespace korvanesim
