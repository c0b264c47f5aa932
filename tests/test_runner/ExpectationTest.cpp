// The expectation vocabulary as a scenario author writes it, judged over
// hand-made series, and the files the loader refuses.
#include <gtest/gtest.h>

#include <utility>

#include "hostkit/ConfigLoader.h"
#include "simulator/load/ExpectationLoader.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/InputError.h"
#include "simulator/run/ExpectationEvaluator.h"

using namespace korvanesim;

namespace {

// The default configuration, a run of 100 one-second cycles with events at 20 s and 75 s.
class ExpectationTest : public ::testing::Test {
protected:
    // Loads the example configuration afresh for each test: the document is parsed first and
    // loadConfig then reads it.
    ExpectationTest()
        : configDocument(korvanekit::JsonDocument::fromFile(KORVANE_EXAMPLES_DIR "/default-config.json")),
          config(korvanekit::loadConfig(configDocument)) {}

    // Wraps the checks, one JSON object or several separated by commas, in a document named
    // scenario.json, which is why refusals start with "scenario.json: /expect/0". The context is
    // what places and times are judged against: cycles at 0, 1, ... 99 s, and events 0 and 1 at 20
    // s and 75 s.
    std::vector<Expectation> load(const std::string& checks) {
        korvanekit::JsonDocument document("scenario.json", "{\"expect\": [" + checks + "]}");
        ExpectationContext context{config, CycleTimes(1000, 100), {20000, 75000}};
        return loadExpectations(document.root().child("expect"), context);
    }

    // Must stay declared before config: members are initialised in declaration order, and config
    // is built from this document.
    korvanekit::JsonDocument configDocument;
    korvanekit::LoadedConfig config;
};

// A series as steps: from each time (s) on, the value.
typedef std::vector<std::pair<int, int>> Steps;

// The last step not later than the second wins, so steps must be in ascending time. With {0, 170},
// {6, 195}, {24, 200}, second 23 gives 195 and second 24 gives 200. A second before the first
// step, or an empty series, gives 0.
int valueAt(const Steps& steps, int second) {
    int value = 0;
    for (const auto& step : steps) {
        if (step.first <= second) {
            value = step.second;
        }
    }
    return value;
}

// Something reported to the evaluator between cycles; isAlert decides whether the two strings go
// to alertScheduled or to logLine.
struct Happening {
    int atSecond;
    bool isAlert;
    std::string what; // alert id, or log level
    std::string text; // instance, or line text
};

// Runs the evaluator over 100 cycles of room1.t.out following steps.
ExpectationOutcome judge(std::vector<Expectation> checks, const Steps& steps,
                         const std::vector<Happening>& happenings = {}) {
    ExpectationEvaluator evaluator(std::move(checks));
    // One value for each watched variable. A check of an alert or a log line watches none, so the
    // vector is then empty and the steps play no part.
    std::vector<zobase::Variant> values(evaluator.watched().size());
    for (int second = 0; second < 100; ++second) {
        // What happens in a second is reported before that second's cycle, so a check judged at
        // the cycle already knows of it.
        for (const Happening& h : happenings) {
            if (h.atSecond == second) {
                if (h.isAlert) {
                    evaluator.alertScheduled(second * 1000LL, h.what, h.text);
                } else {
                    evaluator.logLine(second * 1000LL, h.what, h.text);
                }
            }
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(evaluator.watched()[i], "room1.t.out");
            values[i] = zobase::Variant(valueAt(steps, second));
        }
        evaluator.cycle(second * 1000LL, values);
    }
    // The run has to be ended before the outcomes are read: a check may still be open after the
    // last cycle.
    evaluator.finish();
    EXPECT_EQ(evaluator.outcomes().size(), 1u);
    // Returned by value because the evaluator ends with this function. The size check above does
    // not stop the test, and at() throws rather than reading past an empty list.
    return evaluator.outcomes().at(0);
}

// One row of the table: a single check, the series and happenings it is judged over, and the
// expected verdict. Rows that hold fill atMs and found with 0 and "", which are not compared.
struct Case {
    const char* check;
    Steps steps;
    std::vector<Happening> happenings;
    bool fails;
    long long atMs; // when it fails
    const char* found; // part of what a failure says was there
};

TEST_F(ExpectationTest, EachKindHoldsOrFailsWhereTheSeriesDeparts) {
    // The first change is 25 and the later ones are 5 each. A maxStep of 5 therefore fails only if
    // the cycles at 5 s and 6 s are both in the interval, and a maxStep of 4 starting at 6 s fails
    // first at 24 s.
    const Steps rise = {{0, 170}, {6, 195}, {24, 200}, {30, 205}, {36, 210}};
    // For "reaches", the deadline is the start plus "within". From 20 s within 10 s it is 30 s,
    // just when 205 arrives; within 9 s the series is still at 200. 205 lasts until 35 s, enough
    // for a hold of 5 s but not of 10 s. With a tolerance of 5 the band is 200 to 210, entered at
    // 24 s and still held at 36 s, which satisfies 12 s. The missing alert fails at the end of its
    // interval, the missing log line at the last cycle.
    const Case cases[] = {
        {R"({"variable": "room1.t.out", "at": 6, "equals": 195})", rise, {}, false, 0, ""},
        {R"({"variable": "room1.t.out", "at": 5, "equals": "195"})",
         rise,
         {},
         true,
         5000,
         "room1.t.out = 170"},
        // Judged at the first cycle at or after "at", like an event.
        {R"({"variable": "room1.t.out", "at": 5.5, "equals": 195})", rise, {}, false, 0, ""},
        {R"({"variable": "room1.t.out", "from": 6, "to": 23, "equals": 195})", rise, {}, false, 0, ""},
        {R"({"variable": "room1.t.out", "from": 6, "equals": 195})", rise, {}, true, 24000, "= 200"},
        {R"({"variable": "room1.t.out", "to": 40, "between": [170, 205]})", rise, {}, true, 36000, "= 210"},
        {R"({"variable": "room1.t.out", "from": 6, "to": 35, "between": [195, 205]})",
         rise,
         {},
         false,
         0,
         ""},
        {R"({"variable": "room1.t.out", "from": 6, "maxStep": 5})", rise, {}, false, 0, ""},
        {R"({"variable": "room1.t.out", "maxStep": 5})",
         rise,
         {},
         true,
         6000,
         "a change of 25, from 170 at 5 s to 195 at 6 s"},
        // The cycle before "from" is not compared with the first one in the interval.
        {R"({"variable": "room1.t.out", "from": 6, "to": 30, "maxStep": 4})",
         rise,
         {},
         true,
         24000,
         "a change of 5"},
        {R"({"variable": "room1.t.out", "reaches": 205, "after": 20, "within": 10, "for": 5})",
         rise,
         {},
         false,
         0,
         ""},
        {R"({"variable": "room1.t.out", "reaches": 205, "after": 20, "within": 9, "for": 0})",
         rise,
         {},
         true,
         29000,
         "room1.t.out = 200 at 29 s, the last cycle by the deadline"},
        {R"({"variable": "room1.t.out", "reaches": 205, "afterEvent": 0, "within": 10, "for": 10})",
         rise,
         {},
         true,
         36000,
         "room1.t.out = 210 at 36 s, leaving the band it had reached at 30 s"},
        {R"({"variable": "room1.t.out", "reaches": 205, "tolerance": 5, "afterEvent": 0, "within": 10, "for": 12})",
         rise,
         {},
         false,
         0,
         ""},
        // Leaving the band before the deadline restarts the hold.
        {R"({"variable": "room1.t.out", "reaches": 200, "after": 0, "within": 50, "for": 20})",
         {{0, 170}, {10, 200}, {15, 190}, {40, 200}},
         {},
         false,
         0,
         ""},
        {R"({"variable": "room1.t.out", "reaches": 200, "afterEvent": 1, "within": 3})",
         {{0, 170}, {10, 200}, {75, 190}},
         {},
         true,
         78000,
         "= 190 at 78 s"},
        {R"({"alert": "sensor.fault", "scheduled": true, "to": 50})",
         rise,
         {{60, true, "sensor.fault", "room1"}},
         true,
         50000,
         "no schedule of it"},
        {R"({"alert": "sensor.fault", "instance": "room1", "scheduled": true, "to": 50})",
         rise,
         {{40, true, "sensor.fault", "room1"}},
         false,
         0,
         ""},
        {R"({"alert": "sensor.fault", "scheduled": false, "from": 30})",
         rise,
         {{20, true, "sensor.fault", "room1"}, {42, true, "sensor.fault", "room1"}},
         true,
         42000,
         "scheduled at 42 s by instance \"room1\""},
        {R"({"log": "WARNING", "appears": false})",
         rise,
         {{12, false, "WARNING", "mapper-demo/room1: odd"}},
         true,
         12000,
         "\"WARNING mapper-demo/room1: odd\" at 12 s"},
        {R"({"log": "WARNING", "contains": "room2", "appears": false})",
         rise,
         {{12, false, "WARNING", "mapper-demo/room1: odd"}},
         false,
         0,
         ""},
        {R"({"log": "ERROR", "contains": "room1", "appears": true})",
         rise,
         {{12, false, "WARNING", "mapper-demo/room1: odd"}},
         true,
         99000,
         "no such line"},
    };
    for (const Case& c : cases) {
        // Names the check in each failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.check);
        ExpectationOutcome outcome = judge(load(c.check), c.steps, c.happenings);
        EXPECT_EQ(outcome.failed, c.fails);
        if (c.fails) {
            EXPECT_EQ(outcome.atMs, c.atMs);
            // Only a part of the text is compared, so that a row states just the value or time
            // that matters to it.
            EXPECT_NE(outcome.found.find(c.found), std::string::npos) << outcome.found;
        }
    }
}

// Two checks in one list, of which only the second fails, so that the reported place must be
// /expect/1, counted from zero, and not merely the first entry.
TEST_F(ExpectationTest, AFailureNamesPlaceTimeExpectationAndValue) {
    std::vector<Expectation> checks = load(
        R"({"variable": "room1.t.out", "at": 6, "equals": 195},
           {"note": "no overshoot", "variable": "room1.t.out", "from": 10, "to": 60, "between": [150, 200]})");
    ExpectationEvaluator evaluator(checks);
    for (int second = 0; second < 100; ++second) {
        // One value is enough for the two checks because both watch the same variable. It is 195
        // through 29 s, which meets the first check at 6 s, and 205 from 30 s, which is above the
        // second check's 200.
        evaluator.cycle(second * 1000LL, {zobase::Variant(second < 30 ? 195 : 205)});
    }
    evaluator.finish();
    // Stops the test here if the count is wrong, since the lines below rely on the second check
    // being the failed one.
    ASSERT_EQ(evaluator.failures(), 1u);
    EXPECT_FALSE(evaluator.outcomes()[0].failed);
    // The full text is compared: file, place, note, time, what was expected over which interval,
    // and what was found.
    EXPECT_EQ(
        formatFailure("scenario.json", evaluator.expectations()[1], evaluator.outcomes()[1]),
        "scenario.json: /expect/1 (\"no overshoot\"): at 30 s: expected room1.t.out between 150 and 200 "
        "from 10 s to 60 s; found room1.t.out = 205");
}

// INFO and ERROR take "an", DEBUG and WARNING take "a". The check has a "to" but no "from", so the
// description ends in "until 50 s" without naming a start.
TEST_F(ExpectationTest, ALogLineIsDescribedWithTheArticleItsLevelTakes) {
    const std::pair<const char*, const char*> cases[] = {
        {"DEBUG", "a DEBUG log line"},
        {"INFO", "an INFO log line"},
        {"WARNING", "a WARNING log line"},
        {"ERROR", "an ERROR log line"},
    };
    for (const auto& c : cases) {
        std::vector<Expectation> checks =
            load(std::string(R"({"log": ")") + c.first + R"(", "appears": true, "to": 50})");
        EXPECT_EQ(checks.at(0).describe(), std::string(c.second) + " until 50 s");
    }
}

// Exact for every 64-bit value, signed or not, on 32-bit targets too.
TEST_F(ExpectationTest, ValuesAreComparedInTheVariablesType) {
    // The expectations are filled in by hand instead of through load(), so neither the
    // configuration nor the loader's rules come into it and types and limits can be chosen freely.
    Expectation big;
    big.kind = Expectation::BETWEEN;
    big.variable = "counter";
    big.type = zobase::T_ULONGLONG;
    big.low = zobase::Variant(9223372036854775808ULL); // 2^63: negative as a signed number
    // 2^64 - 2, one below the largest unsigned value, which leaves exactly one value above the
    // range. A double could not tell the two apart: both round to 2^64.
    big.high = zobase::Variant(18446744073709551614ULL);
    Expectation step;
    step.kind = Expectation::MAX_STEP;
    step.variable = "offset";
    step.type = zobase::T_LONGLONG;
    step.maxStep = 1;
    Expectation near;
    near.kind = Expectation::SETTLES;
    near.variable = "offset";
    near.type = zobase::T_LONGLONG;
    // The lowest signed value, -2^63. It is written as a subtraction because 9223372036854775808
    // does not fit a long long literal.
    near.value = zobase::Variant(-9223372036854775807LL - 1);
    near.tolerance = 1;
    near.deadlineMs = 5000;
    ExpectationEvaluator evaluator({big, step, near});
    // Three expectations give two watched names, in order of first use. Each cycle's values below
    // must follow this order, so the test stops if it differs.
    ASSERT_EQ(evaluator.watched(), (std::vector<std::string>{"counter", "offset"}));
    // The counter leaves its range by one at 2 s. The offset rises by 1 twice and then falls by
    // 9232379236109516802 at 3 s, a difference too large for a signed 64-bit number. Computed in
    // doubles, the first rise would go from 2^53 to 2^53 + 2 and fail the step check already at 1
    // s.
    const std::pair<unsigned long long, long long> samples[] = {
        {9223372036854775809ULL, 9007199254740993LL}, // 2^53 + 1: a double would call it 2^53
        {18446744073709551614ULL, 9007199254740994LL},
        {18446744073709551615ULL, 9007199254740995LL},
        {9223372036854775808ULL, -9223372036854775807LL},
    };
    long long at = 0;
    for (const auto& sample : samples) {
        evaluator.cycle(at, {zobase::Variant(sample.first), zobase::Variant(sample.second)});
        at += 1000;
    }
    // A last cycle at 4 s, where the counter is below its range and the offset jumps to the other
    // end of its type. The first two outcomes must still give their first failure, at 2 s and 3 s,
    // and the third must not fail for leaving a band it had already reached at 3 s.
    evaluator.cycle(at, {zobase::Variant(5ULL), zobase::Variant(9223372036854775807LL)});
    evaluator.finish();
    const std::vector<ExpectationOutcome>& outcomes = evaluator.outcomes();
    ASSERT_TRUE(outcomes[0].failed);
    EXPECT_EQ(outcomes[0].atMs, 2000);
    ASSERT_TRUE(outcomes[1].failed);
    EXPECT_EQ(outcomes[1].atMs, 3000);
    EXPECT_NE(
        outcomes[1].found.find(
            "a change of 9232379236109516802, from 9007199254740995 at 2 s to -9223372036854775807 at 3 s"),
        std::string::npos)
        << outcomes[1].found;
    // -2^63 + 1 is within 1 of -2^63, and stays there for no time at all.
    EXPECT_FALSE(outcomes[2].failed) << outcomes[2].found;
}

TEST_F(ExpectationTest, ChecksNoCycleCouldDecideAreRefusedWithTheirPlace) {
    // Most time limits follow from cycles at whole seconds from 0 to 99. No cycle lies between
    // 10.2 and 10.8 s, nor between 0.5 and 0.7 s; an interval from 10 to 10 s has one cycle and so
    // no step to measure; 80 + 10 + 10 needs a cycle at 100 s. Event 2 is refused because the
    // context has only events 0 and 1.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"variable": "room9.t", "at": 1, "equals": 1})", "/expect/0/variable: no variable \"room9.t\""},
        {R"({"variable": "room1.t.out", "at": 1, "equals": 1, "between": [1, 2]})", "exactly one of"},
        {R"({"variable": "room1.t.out", "at": 1})", "a check needs one of"},
        {R"({"variable": "room1.t.out", "at": 100, "equals": 1})",
         "/expect/0/at: the time is after the last cycle (at 99 s)"},
        {R"({"variable": "room1.t.out", "from": 50, "to": 40, "equals": 1})",
         "/expect/0/to: \"to\" comes before"},
        {R"({"variable": "room1.t.out", "from": 10.2, "to": 10.8, "equals": 1})", "no cycle of the run lies"},
        {R"({"variable": "room1.t.out", "from": 10, "to": 10, "maxStep": 1})", "fewer than two cycles"},
        {R"({"variable": "room1.t.out", "at": 10, "maxStep": 1})",
         "/expect/0/at: \"at\" does not belong to a \"maxStep\""},
        {R"({"variable": "room1.t.out", "at": 10, "from": 5, "equals": 1})", "either \"at\" or an interval"},
        {R"({"variable": "room1.t.out", "between": [200, 100]})", "/expect/0/between: low is above high"},
        {R"({"variable": "room1.t.out", "between": [1, 2, 3]})", "expected [low, high]"},
        {R"({"variable": "room1.t.out", "at": 1, "equals": "warm"})", "/expect/0/equals: "},
        {R"({"variable": "room1.t.out", "at": 1, "equals": 1, "tolerance": 2})",
         "\"tolerance\" does not belong"},
        {R"({"variable": "room1.t.out", "maxStep": -1})", "a step of 0 or more"},
        {R"({"variable": "room1.t.out", "reaches": 1, "within": 5})", "exactly one of \"after\""},
        {R"({"variable": "room1.t.out", "reaches": 1, "afterEvent": 2, "within": 5})", "no event /events/2"},
        {R"({"variable": "room1.t.out", "reaches": 1, "after": 80, "within": 10, "for": 10})",
         "the check needs the run to last until 100 s; its last cycle is at 99 s"},
        {R"({"variable": "room1.t.out", "reaches": 1, "after": 0.5, "within": 0.2})",
         "/expect/0/within: no cycle"},
        {R"({"alert": "room3.probe", "scheduled": true})", "/expect/0/alert: no section of"},
        {R"({"alert": "sensor.fault", "instance": "room2", "scheduled": true})", "no instance \"room2\""},
        {R"({"alert": "sensor.fault"})", "/expect/0: "},
        {R"({"log": "FATAL", "appears": true})", "unknown log level \"FATAL\""},
        {R"({"log": "INFO", "appears": "yes"})", "/expect/0/appears: "},
        {R"({"log": "INFO", "appears": true, "variable": "room1.t.out"})",
         "\"variable\" does not belong to a \"log\""},
        {R"({"variable": "room1.t.out", "at": 1, "equals": 1, "colour": "red"})", "unknown key \"colour\""},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.first);
        try {
            load(r.first);
            // Reached only when load() returned without throwing. It records a failure but lets
            // the remaining rows run.
            ADD_FAILURE() << "accepted";
        } catch (const korvanekit::InputError& error) {
            std::string message = error.what();
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the place of the check.
            EXPECT_EQ(message.rfind("scenario.json: /expect/0", 0), 0u) << message;
            EXPECT_NE(message.find(r.second), std::string::npos) << message;
        }
    }
}

} // namespace
