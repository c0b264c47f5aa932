/*
 * Turns each entry of a scenario's check list into an Expectation, refusing at load time what the
 * run could not decide. loadExpectations makes one Reader per entry; read finds the single kind of
 * check, allowOnly rejects keys of other kinds, and the read functions fill the shared result e.
 * The variable has to be read before its values, since its type decides how they are parsed, and
 * the start of an interval before its end or deadline. Times are held in milliseconds and compared
 * with the run's last cycle.
 */
#include "simulator/load/ExpectationLoader.h"

#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/Milliseconds.h"
#include "simulator/model/ExactNumber.h"
#include "hostkit/InputError.h"
#include "hostkit/TimeFormat.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace korvanesim {

namespace {

// Each entry is both the JSON key that selects a check and the kind name read passes on, so a new
// kind also needs a branch in read and a place in its key list.
const char* const KINDS[] = {"equals", "between", "maxStep", "reaches", "alert", "log"};
const char* const LEVELS[] = {"DEBUG", "INFO", "WARNING", "ERROR"};

// Reads one check and is then done: e starts out with Expectation's defaults and is filled step by
// step, so a second read on the same object would start from the first one's values.
class Reader {
public:
    Reader(const korvanekit::JsonNode& n, const ExpectationContext& c) : node(n), context(c) {
        lastCycleMs = context.times.lastMs();
    }

    Expectation read() {
        node.expectObject({"note",  "variable",   "equals",  "between", "maxStep", "reaches",  "tolerance",
                           "after", "afterEvent", "within",  "for",     "alert",   "instance", "scheduled",
                           "log",   "contains",   "appears", "at",      "from",    "to"});
        e.pointer = node.path();
        e.note = node.optionalString("note", "");
        std::string kind;
        // The loop goes on after the first match so that a second kind is found too: an entry with
        // "equals" and "between" fails with both names in the message.
        for (const char* k : KINDS) {
            if (node.has(k)) {
                if (!kind.empty()) {
                    node.fail(
                        "a check has exactly one of \"equals\", \"between\", \"maxStep\", "
                        "\"reaches\", \"alert\" and \"log\"; this one has \"" +
                        kind + "\" and \"" + k + "\"");
                }
                kind = k;
            }
        }
        if (kind.empty()) {
            node.fail(
                "a check needs one of \"equals\", \"between\", \"maxStep\", \"reaches\", "
                "\"alert\" and \"log\"");
        }
        if (kind == "alert") {
            allowOnly(kind, {"alert", "instance", "scheduled", "from", "to"});
            readAlert();
        } else if (kind == "log") {
            allowOnly(kind, {"log", "contains", "appears", "from", "to"});
            readLog();
        } else if (kind == "reaches") {
            allowOnly(kind, {"variable", "reaches", "tolerance", "after", "afterEvent", "within", "for"});
            readVariable();
            readSettling();
        } else {
            if (kind == "maxStep") {
                allowOnly(kind, {"variable", "maxStep", "from", "to"});
            } else {
                // kind is "equals" or "between" here and is itself the key to allow; "at" is
                // allowed for these two but not for "maxStep", which needs two cycles.
                allowOnly(kind, {"variable", kind.c_str(), "at", "from", "to"});
            }
            readVariable();
            readValueCheck(kind);
        }
        return e;
    }

private:
    // Fails at the first key outside the list, on that key's own node so that the message points
    // to it. "note" passes for every kind.
    void allowOnly(const std::string& kind, std::initializer_list<const char*> allowed) {
        for (const std::string& key : node.keys()) {
            bool ok = key == "note";
            for (const char* a : allowed) {
                ok = ok || key == a;
            }
            if (!ok) {
                node.child(key).fail("\"" + key + "\" does not belong to a \"" + kind + "\" check");
            }
        }
    }

    void readVariable() {
        korvanekit::JsonNode nameNode = node.child("variable");
        e.variable = nameNode.asString();
        const zobase::Type* it = context.config.typeOf(e.variable);
        if (it == nullptr) {
            nameNode.fail("no variable \"" + e.variable + "\" is described in " + context.config.fileName);
        }
        e.type = *it;
    }

    void requireNumeric(const korvanekit::JsonNode& at, const char* what) {
        if (!korvanekit::isDigitType(e.type)) {
            at.fail(std::string(what) + " needs a numeric variable; \"" + e.variable + "\" has type " +
                    zobase::getTypeAsString(e.type));
        }
    }

    zobase::Variant valueOf(const korvanekit::JsonNode& value) const { return korvanekit::readTypedValue(value, e.type, e.variable); }

    // Accepts 0 and the last cycle's own time; a later time is refused, as no cycle could follow
    // it.
    long long timeWithinRun(const korvanekit::JsonNode& at) const {
        long long ms = korvanekit::readMilliseconds(at, true);
        if (ms > lastCycleMs) {
            at.fail("the time is after the last cycle (at " + korvanekit::formatSeconds(lastCycleMs) + " s)");
        }
        return ms;
    }

    // Cycles of the run whose time lies in [fromMs, toMs].
    long long cyclesIn(long long fromMs, long long toMs) const {
        return context.times.countIn(fromMs, toMs);
    }

    void readInterval(long long neededCycles) {
        if (node.has("from")) {
            e.fromMs = timeWithinRun(node.child("from"));
        }
        if (node.has("to")) {
            e.toMs = timeWithinRun(node.child("to"));
            if (e.toMs < e.fromMs) {
                node.child("to").fail("\"to\" comes before \"from\"");
            }
        }
        // The end is capped at the last cycle for counting only; e.toMs itself stays as read. With
        // cycles at 0, 1000 and 2000 ms, an interval from 1.2 to 1.8 s holds none and is refused.
        long long cycles = cyclesIn(e.fromMs, std::min(e.toMs, lastCycleMs));
        if (cycles < neededCycles) {
            node.fail(neededCycles == 1 ? "no cycle of the run lies in this interval"
                                        : "the interval holds fewer than two cycles of the run");
        }
    }

    void readValueCheck(const std::string& kind) {
        korvanekit::JsonNode arguments = node.child(kind);
        if (kind == "equals") {
            e.kind = Expectation::EQUALS;
            e.value = valueOf(arguments);
        } else if (kind == "between") {
            e.kind = Expectation::BETWEEN;
            requireNumeric(arguments, "\"between\"");
            arguments.expectArray();
            if (arguments.size() != 2) {
                arguments.fail("expected [low, high]");
            }
            e.low = valueOf(arguments.element(0));
            e.high = valueOf(arguments.element(1));
            if (compareNumbers(e.high, e.low) < 0) {
                arguments.fail("low is above high");
            }
        } else {
            e.kind = Expectation::MAX_STEP;
            requireNumeric(arguments, "\"maxStep\"");
            e.maxStep = arguments.asInteger();
            if (e.maxStep < 0) {
                arguments.fail("expected a step of 0 or more");
            }
        }
        if (node.has("at")) {
            if (node.has("from") || node.has("to")) {
                node.fail("give either \"at\" or an interval (\"from\", \"to\"), not both");
            }
            // The check takes the first cycle from the given time on, so the time need not match a
            // cycle: with cycles at 0, 1000 and 2000 ms, "at" 1.5 means the one at 2000.
            e.fromMs = timeWithinRun(node.child("at"));
            e.firstCycleOnly = true;
            if (cyclesIn(e.fromMs, lastCycleMs) == 0) {
                node.child("at").fail("no cycle of the run comes at or after this time");
            }
        } else {
            // A step is a difference between two cycles, so one cycle would leave "maxStep"
            // nothing to compare.
            readInterval(e.kind == Expectation::MAX_STEP ? 2 : 1);
        }
    }

    void readSettling() {
        e.kind = Expectation::SETTLES;
        korvanekit::JsonNode target = node.child("reaches");
        e.value = valueOf(target);
        if (node.has("tolerance")) {
            korvanekit::JsonNode tolerance = node.child("tolerance");
            requireNumeric(tolerance, "\"tolerance\"");
            e.tolerance = tolerance.asInteger();
            if (e.tolerance < 0) {
                tolerance.fail("expected a tolerance of 0 or more");
            }
        } else {
            // The variable has to be numeric with or without a tolerance; the branches differ only
            // in which node the refusal points to.
            requireNumeric(target, "\"reaches\"");
        }
        if (node.has("after") == node.has("afterEvent")) {
            node.fail(
                "give exactly one of \"after\" (seconds) and \"afterEvent\" (an index into "
                "\"events\")");
        }
        if (node.has("after")) {
            e.fromMs = timeWithinRun(node.child("after"));
            e.referenceText = korvanekit::formatSeconds(e.fromMs) + " s";
        } else {
            korvanekit::JsonNode index = node.child("afterEvent");
            long long i = index.asInteger();
            // The negative test comes first, as the cast would turn -1 into a huge index.
            if (i < 0 || static_cast<std::size_t>(i) >= context.eventTimesMs.size()) {
                index.fail("no event /events/" + std::to_string(i) + " in this scenario");
            }
            // eventTimesMs keeps the file's order, so index 0 is the first event written, even if
            // another one happens earlier.
            e.fromMs = context.eventTimesMs[static_cast<std::size_t>(i)];
            e.referenceText = "event /events/" + std::to_string(i) + " at " + korvanekit::formatSeconds(e.fromMs) + " s";
        }
        korvanekit::JsonNode within = node.child("within");
        e.deadlineMs = e.fromMs + korvanekit::readMilliseconds(within, true);
        e.holdMs = node.has("for") ? korvanekit::readMilliseconds(node.child("for"), true) : 0;
        // The hold may begin as late as the deadline, so the run has to cover both. "after" 2,
        // "within" 5 and "for" 3 give a deadline of 7000 ms and need a last cycle at 10000 ms or
        // later.
        if (e.deadlineMs + e.holdMs > lastCycleMs) {
            node.fail("the check needs the run to last until " + korvanekit::formatSeconds(e.deadlineMs + e.holdMs) +
                      " s; its last cycle is at " + korvanekit::formatSeconds(lastCycleMs) + " s");
        }
        // A short window can fall between cycles: from 1200 to 1700 ms, with one cycle a second,
        // there is nothing to check.
        if (cyclesIn(e.fromMs, e.deadlineMs) == 0) {
            within.fail("no cycle of the run lies between the start and the deadline");
        }
    }

    // The id is looked for in the main section and in every instance's section; the instance name
    // is looked up on its own.
    void readAlert() {
        e.kind = Expectation::ALERT;
        korvanekit::JsonNode id = node.child("alert");
        e.alertId = id.asString();
        const korvanekit::LoadedConfig& config = context.config;
        bool listed = config.logic.section.alerts.count(e.alertId) != 0;
        for (const auto& instance : config.logic.instances) {
            listed = listed || instance.section.alerts.count(e.alertId) != 0;
        }
        if (!listed) {
            id.fail("no section of " + config.fileName + " lists the alert \"" + e.alertId + "\"");
        }
        if (node.has("instance")) {
            korvanekit::JsonNode instance = node.child("instance");
            e.instance = instance.asString();
            if (!config.instanceIndex(e.instance)) {
                instance.fail("no instance \"" + e.instance + "\" in " + config.fileName);
            }
        }
        // present takes "scheduled" here and "appears" in readLog, so false asks for the absence
        // of the alert or log line.
        e.present = node.child("scheduled").asBool();
        readInterval(1);
    }

    void readLog() {
        e.kind = Expectation::LOG;
        korvanekit::JsonNode level = node.child("log");
        e.level = level.asString();
        bool known = false;
        for (const char* l : LEVELS) {
            known = known || e.level == l;
        }
        if (!known) {
            level.fail("unknown log level \"" + e.level + "\" (known: DEBUG, INFO, WARNING, ERROR)");
        }
        e.contains = node.optionalString("contains", "");
        e.present = node.child("appears").asBool();
        readInterval(1);
    }

    const korvanekit::JsonNode& node;
    const ExpectationContext& context;
    long long lastCycleMs;
    Expectation e;
};

} // namespace

std::vector<Expectation> loadExpectations(const korvanekit::JsonNode& list, const ExpectationContext& context) {
    list.expectArray();
    std::vector<Expectation> expectations;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The Reader holds only a reference to the element, so it is used up within this one
        // statement, while the element is still there.
        expectations.push_back(Reader(list.element(i), context).read());
    }
    return expectations;
}

} // namespace korvanesim
