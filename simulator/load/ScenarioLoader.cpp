/*
 * Turns a parsed scenario into a Scenario whose names, values and times have been checked against
 * the configuration and the run's length. load settles the period, then the recording, the number
 * of cycles and the cycle times, since events and expectations are checked against the last cycle.
 * The recorded variables come before the tolerances that name them, and the events before the
 * expectations that point to them by index. What is read gathers in the one result, and a refusal
 * goes through fail on the node it concerns. The free functions at the end work out the names of
 * files that go with a scenario.
 */
#include "simulator/load/ScenarioLoader.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "hostkit/ConfigLoader.h"
#include "simulator/load/ExpectationLoader.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/Milliseconds.h"
#include "simulator/load/TrendInput.h"
#include "simulator/load/TrendReader.h"
#include "hostkit/InputError.h"
#include "hostkit/TimeFormat.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zologics/Korvane/MapperModeNames.h"

namespace korvanesim {

namespace {

// Virtual time is counted in nanoseconds in 64 bits; a run stays well inside.
const long long MAX_RUN_MS = 1000000000000LL;

// Serves one load: that call moves result out at its end, and the document and configuration are
// held by reference, so both have to outlive the Loader.
class Loader {
public:
    Loader(const korvanekit::JsonDocument& doc, const korvanekit::LoadedConfig& cfg) : document(doc), config(cfg) {
        result.fileName = doc.fileName();
    }

    Scenario load() {
        korvanekit::JsonNode root = document.root();
        root.expectObject({"$schema", "title", "unit", "config", "period", "duration", "cycles", "record",
                           "events", "expect", "trend", "reference", "tolerances"});
        // Editors read "$schema"; the configuration was found by namedConfig.
        root.optionalString("$schema", "");
        root.optionalString("config", "");
        result.title = root.optionalString("title", "");
        result.unit = root.optionalString("unit", "");
        // A period of 0 is refused, which the divisions by periodMs below rely on.
        result.periodMs = korvanekit::readMilliseconds(root.child("period"), false);
        if (root.has("trend")) {
            result.trend =
                std::make_shared<TrendInput>(loadTrendInput(root.child("trend"), config, result.fileName));
        }
        if (root.has("duration") && root.has("cycles")) {
            root.fail("give at most one of \"duration\" (seconds) and \"cycles\" (a count)");
        }
        // Only a recording can stand in for a length; readTrendLength then derives the cycles from
        // its rows.
        if (!root.has("duration") && !root.has("cycles") && !result.trend) {
            root.fail("give exactly one of \"duration\" (seconds) and \"cycles\" (a count)");
        }
        if (root.has("cycles")) {
            korvanekit::JsonNode cycles = root.child("cycles");
            result.cycles = cycles.asInteger();
            if (result.cycles < 1) {
                cycles.fail("expected at least 1 cycle");
            }
        } else if (root.has("duration")) {
            korvanekit::JsonNode duration = root.child("duration");
            long long ms = korvanekit::readMilliseconds(duration, false);
            // With a period of 3 s, a duration of 9 s is 3 cycles, while 10 s leaves a remainder
            // of 1000 ms and is refused.
            if (ms % result.periodMs != 0) {
                duration.fail("the duration is not a whole number of periods");
            }
            result.cycles = ms / result.periodMs;
        }
        if (result.trend) {
            readTrendLength(root);
        }
        // Dividing the limit avoids the product of cycles and period, which could overflow. A
        // clocked recording has its own cycle times, so the last of them is checked as well.
        if (result.cycles > MAX_RUN_MS / result.periodMs || result.times.lastMs() > MAX_RUN_MS) {
            root.fail("the run would last more than " + korvanekit::formatSeconds(MAX_RUN_MS) + " s of virtual time");
        }
        // readTrendLength has already set the times of a clocked run from the recording; even
        // spacing by the period would overwrite them.
        if (!result.cyclesFollowClock) {
            result.times = CycleTimes(result.periodMs, result.cycles);
        }
        result.referenceNamed = root.has("reference");
        if (result.referenceNamed) {
            korvanekit::JsonNode reference = root.child("reference");
            std::string name = reference.asString();
            if (name.empty()) {
                reference.fail("the reference file name is empty");
            }
            // A relative name counts from the scenario's folder: "ref.csv" in "runs/a.json"
            // becomes "runs/ref.csv". A name starting with a slash, or a scenario path without
            // one, leaves the name as it is.
            std::string::size_type slash = result.fileName.rfind('/');
            result.reference = name[0] == '/' || slash == std::string::npos
                                   ? name
                                   : result.fileName.substr(0, slash + 1) + name;
        } else {
            result.reference = referenceBeside(result.fileName);
        }
        readRecord(root.child("record"));
        // Expectations refer to events by their place in the file.
        std::vector<long long> eventTimesMs;
        if (root.has("events")) {
            korvanekit::JsonNode events = root.child("events");
            events.expectArray();
            std::size_t count = document.eventCount();
            result.events.reserve(count);
            eventTimesMs.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                // Events are fetched from the document one by one, so only one raw element is held
                // here at a time, and its pointer, such as /events/3, is put together by hand.
                nlohmann::json element = document.event(i);
                result.events.push_back(
                    readEvent(korvanekit::JsonNode(result.fileName, element, events.path() + "/" + std::to_string(i))));
                // Filled before the sort, since "afterEvent" counts in file order while
                // result.events ends up in time order.
                eventTimesMs.push_back(result.events.back().atMs);
            }
            // Most files list their events in time order; the sort's buffer
            // would be a second copy of them all.
            const auto earlier = [](const ScenarioEvent& a, const ScenarioEvent& b) {
                return a.atMs < b.atMs;
            };
            // Events at the same time keep their file order, which a plain sort would not promise:
            // the later one in the file stays last.
            if (!std::is_sorted(result.events.begin(), result.events.end(), earlier)) {
                std::stable_sort(result.events.begin(), result.events.end(), earlier);
            }
        }
        if (root.has("tolerances")) {
            readTolerances(root.child("tolerances"));
        }
        if (root.has("expect")) {
            result.expectations =
                loadExpectations(root.child("expect"),
                                 ExpectationContext{config, result.times, eventTimesMs});
        }
        return std::move(result);
    }

private:
    // Opens the recording (its header is checked now) and, when the scenario
    // gives no length, reads it through for its last row.
    void readTrendLength(const korvanekit::JsonNode& root) {
        // cyclesFollowClock decides which rules follow: a clock column gives one cycle a row,
        // otherwise the period spaces the cycles.
        TrendReader reader = result.trend->open();
        result.cyclesFollowClock = reader.hasClock();
        if (result.cyclesFollowClock && root.has("duration")) {
            root.child("duration")
                .fail(std::string("a recording with a ") + TrendReader::CLOCK_COLUMN +
                      " column times its own cycles, one a row; give \"cycles\" to run fewer");
        }
        // A length given for a recording without a clock is final, so its rows need not be read
        // through; with a clock they are, for the cycle times.
        if (result.cycles != 0 && !result.cyclesFollowClock) {
            return;
        }
        TrendExtent extent = reader.extent();
        if (extent.rows == 0) {
            root.child("trend").fail("the recording " + result.trend->path +
                                     " has no rows; give a \"duration\" or \"cycles\" to run without them");
        }
        if (result.cyclesFollowClock) {
            if (result.cycles > extent.rows) {
                root.child("cycles").fail("the recording has only " + std::to_string(extent.rows) +
                                          " rows, one a cycle");
            }
            result.cycles = result.cycles != 0 ? result.cycles : extent.rows;
            result.firstClockNs = extent.firstClockNs;
            // "cycles" may cut a clocked run short: 200 cycles of 500 rows keep the first 200
            // times. The check above keeps the count within the rows.
            extent.clockedMs.resize(static_cast<std::size_t>(result.cycles));
            result.times = CycleTimes(result.periodMs, std::move(extent.clockedMs));
            return;
        }
        // Until the first cycle at or after the last row.
        long long last = std::max(0LL, extent.lastTimeMs);
        // Rounds up, then counts the cycle at 0: a last row at 2500 ms with a period of 1000 gives
        // 3499 / 1000 = 3, plus 1, so four cycles, the last at 3000 ms.
        result.cycles = (last + result.periodMs - 1) / result.periodMs + 1;
    }

    // Each key has to be in result.record, so readRecord runs first. An entry sets only the limits
    // it names; the others stay at ToleranceOverride's defaults.
    void readTolerances(const korvanekit::JsonNode& node) {
        node.expectObject();
        std::set<std::string> recorded(result.record.begin(), result.record.end());
        for (const std::string& name : node.keys()) {
            korvanekit::JsonNode entry = node.child(name);
            if (recorded.count(name) == 0) {
                node.fail("\"" + name +
                          "\" is not a recorded variable; a tolerance applies to one in \"record\"");
            }
            entry.expectObject({"absolute", "percent", "seconds"});
            ToleranceOverride tolerance;
            for (const char* key : {"absolute", "percent"}) {
                if (entry.has(key)) {
                    double value = entry.child(key).asNumber();
                    // Written as a negation so that NaN, which is not >= 0, is refused too.
                    // "absolute" is stored as given and "percent" as a fraction, so 5 becomes
                    // 0.05.
                    if (!(value >= 0) || !std::isfinite(value)) {
                        entry.child(key).fail("expected a number, 0 or more");
                    }
                    (std::string(key) == "absolute" ? tolerance.absolute : tolerance.relative) =
                        std::string(key) == "absolute" ? value : value / 100;
                }
            }
            if (entry.has("seconds")) {
                tolerance.timeMs = korvanekit::readMilliseconds(entry.child("seconds"), true);
            }
            result.tolerances[name] = tolerance;
        }
    }

    zobase::Type typeOf(const korvanekit::JsonNode& nameNode, const std::string& name) const {
        const zobase::Type* it = config.typeOf(name);
        if (it == nullptr) {
            nameNode.fail("no variable \"" + name + "\" is described in " + config.fileName);
        }
        return *it;
    }

    void readRecord(const korvanekit::JsonNode& list) {
        list.expectArray();
        if (list.size() == 0) {
            list.fail("name at least one variable to record");
        }
        std::set<std::string> seen;
        for (std::size_t i = 0; i < list.size(); ++i) {
            korvanekit::JsonNode node = list.element(i);
            std::string name = node.asString();
            zobase::Type type = typeOf(node, name);
            if (!korvanekit::isDigitType(type)) {
                node.fail("the variable \"" + name + "\" has type " + zobase::getTypeAsString(type) +
                          "; only numeric variables can be recorded");
            }
            // insert reports false for a name already there, so the list has no duplicates and
            // keeps the order it was written in.
            if (!seen.insert(name).second) {
                node.fail("the variable \"" + name + "\" is recorded twice");
            }
            result.record.push_back(name);
        }
    }

    // The value is first read in the variable's type and only then held against the limits the
    // configuration declares for it.
    zobase::Variant readValue(const korvanekit::JsonNode& event, zobase::Type type, const std::string& name) const {
        korvanekit::JsonNode node = event.child("value");
        zobase::Variant value = korvanekit::readTypedValue(node, type, name);
        korvanekit::checkDeclaredLimits(node, config, name, value);
        return value;
    }

    // Needs result.times in place, since the event's time is checked against the last cycle. An
    // event exactly at the last cycle is still accepted.
    ScenarioEvent readEvent(const korvanekit::JsonNode& node) {
        node.expectObject({"at", "set", "force", "unforce", "mode", "instance", "to", "value", "note"});
        ScenarioEvent event;
        event.atMs = korvanekit::readMilliseconds(node.child("at"), true);
        long long lastCycleMs = result.times.lastMs();
        if (event.atMs > lastCycleMs) {
            node.child("at").fail("the event comes after the last cycle (at " + korvanekit::formatSeconds(lastCycleMs) +
                                  " s)");
        }
        // Each has counts as 0 or 1, so the sum is the number of actions: none and two are both
        // refused.
        int actions = node.has("set") + node.has("force") + node.has("unforce") + node.has("mode");
        if (actions != 1) {
            node.fail("an event has exactly one of \"set\", \"force\", \"unforce\" and \"mode\"");
        }
        std::string note = node.optionalString("note", "");
        // Looks only at the three keys that depend on the action; "at" and "note" belong to every
        // event.
        auto allowOnly = [&node](std::initializer_list<const char*> extra, const char* action) {
            for (const char* key : {"instance", "to", "value"}) {
                bool allowed = false;
                for (const char* e : extra) {
                    allowed = allowed || std::string(e) == key;
                }
                if (!allowed && node.has(key)) {
                    node.child(key).fail(std::string("\"") + key + "\" does not belong to a \"" + action +
                                         "\" event");
                }
            }
        };
        if (node.has("mode")) {
            allowOnly({"instance", "to"}, "mode");
            readMode(node, event);
        } else {
            const char* action = node.has("set") ? "set" : node.has("force") ? "force" : "unforce";
            event.kind = node.has("set")     ? ScenarioEvent::SET
                         : node.has("force") ? ScenarioEvent::FORCE
                                             : ScenarioEvent::UNFORCE;
            korvanekit::JsonNode nameNode = node.child(action);
            event.variable = nameNode.asString();
            zobase::Type type = typeOf(nameNode, event.variable);
            if (event.kind == ScenarioEvent::UNFORCE) {
                allowOnly({}, action);
                event.label = "unforce " + event.variable;
            } else {
                allowOnly({"value"}, action);
                zobase::Variant value = readValue(node, type, event.variable);
                event.value = value;
                event.label = std::string(event.kind == ScenarioEvent::SET ? "" : "force ") + event.variable +
                              " = " + zobase::getVariantAsString(type, value);
            }
        }
        // A note replaces the label built from the action, for mode events too.
        if (!note.empty()) {
            event.label = note;
        }
        return event;
    }

    // Turns a mode change into an ordinary SET: the instance and the choice of value or error mode
    // lead to the variable bound to that mode, and the new mode becomes its value.
    void readMode(const korvanekit::JsonNode& node, ScenarioEvent& event) {
        korvanekit::JsonNode modeNode = node.child("mode");
        std::string which = modeNode.asString();
        if (which != "value" && which != "error") {
            modeNode.fail("expected \"value\" or \"error\", found \"" + which + "\"");
        }
        korvanekit::JsonNode instanceNode = node.child("instance");
        std::string instance = instanceNode.asString();
        boost::optional<std::size_t> index = config.instanceIndex(instance);
        if (!index) {
            instanceNode.fail("no instance \"" + instance + "\" in " + config.fileName);
        }
        const korvane::mapper::ModeNames& modes =
            which == "value" ? korvane::mapper::VALUE_MODE_NAMES : korvane::mapper::ERROR_MODE_NAMES;
        std::string key = modes.key;
        boost::optional<std::string> variable = config.boundName(*index, key);
        if (!variable) {
            instanceNode.fail("the instance \"" + instance + "\" declares no \"" + key + "\"");
        }
        korvanekit::JsonNode to = node.child("to");
        event.kind = ScenarioEvent::SET;
        event.variable = *variable;
        zobase::Type type = config.typeAt(*variable);
        std::string modeText;
        zobase::Variant value;
        if (to.raw().is_string()) {
            std::string name = to.asString();
            std::string names;
            // A mode's number is its place in the table, so the second name gives modeText "1".
            // The loop runs on after a match, and names collects all three for the refusal.
            for (int m = 0; m < 3; ++m) {
                names += std::string(names.empty() ? "" : ", ") + modes.names[m];
                if (name == modes.names[m]) {
                    modeText = std::to_string(m);
                }
            }
            if (modeText.empty()) {
                to.fail("unknown " + which + " mode \"" + name + "\" (known: " + names + ", or a number)");
            }
            // The number goes through text so that it takes whatever type the variable has; an
            // error of the conversion becomes a refusal at "to".
            try {
                value = zobase::getVariantFromString(type, modeText);
            } catch (const std::exception& error) {
                to.fail(error.what());
            }
        } else {
            to.asInteger(); // a mode is a name or a number
            value = korvanekit::readTypedValue(to, type, event.variable);
            modeText = zobase::getVariantAsString(type, value);
        }
        // Names and numbers meet here, so a named mode has to lie within the declared limits as
        // well.
        korvanekit::checkDeclaredLimits(to, config, event.variable, value);
        event.value = value;
        event.label = instance + " " + which + " mode " + (to.raw().is_string() ? to.asString() : modeText);
    }

    const korvanekit::JsonDocument& document;
    const korvanekit::LoadedConfig& config;
    Scenario result;
};

} // namespace

Scenario loadScenario(const korvanekit::JsonDocument& document, const korvanekit::LoadedConfig& config) {
    return Loader(document, config).load();
}

// Works on the document alone, so that the configuration can be found before loadScenario, which
// needs it.
boost::optional<std::string> namedConfig(const korvanekit::JsonDocument& scenario) {
    korvanekit::JsonNode root = scenario.root();
    // A root that is not an object is passed over here and left to the expectObject call in load.
    if (!root.raw().is_object() || !root.has("config")) {
        return boost::none;
    }
    std::string name = root.child("config").asString();
    if (name.empty()) {
        root.child("config").fail("the configuration file name is empty");
    }
    std::string::size_type slash = scenario.fileName().rfind('/');
    if (name[0] == '/' || slash == std::string::npos) {
        return name;
    }
    return scenario.fileName().substr(0, slash + 1) + name;
}

// "runs/a.json" gives "runs/a.trace.csv", and a name without the ending just gets the suffix
// added.
std::string referenceBeside(const std::string& scenarioFile) {
    const std::string json = ".json";
    // The length has to be greater than the ending's, which keeps the subtraction from wrapping
    // and leaves a file named just ".json" whole.
    bool endsInJson = scenarioFile.size() > json.size() &&
                      scenarioFile.compare(scenarioFile.size() - json.size(), json.size(), json) == 0;
    return (endsInJson ? scenarioFile.substr(0, scenarioFile.size() - json.size()) : scenarioFile) +
           ".trace.csv";
}

} // namespace korvanesim
