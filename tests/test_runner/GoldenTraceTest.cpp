// Golden traces: korvane-sim test --bless records each scenario's trace as
// its reference and says what it created or changed; a run that leaves the
// reference's tolerance fails like an expectation; nothing is replaced
// without --bless; and --against compares with a second plug-in.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "SimulatorProcess.h"

using namespace simtest;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// 80 cycles, from 0 to 79 s, with the sensor set at 20 s, so a different value changes the sensor
// in the last 60 of them. %VALUE% is filled in by scenarioWith.
const char* const SCENARIO = R"({"period": 1, "duration": 80, "record": ["sensor.room1.t", "room1.t.out"],
  "events": [{"at": 20, "set": "sensor.room1.t", "value": %VALUE%}]})";

std::string scenarioWith(int value) {
    std::string text = SCENARIO;
    // 7 is the length of %VALUE%.
    return text.replace(text.find("%VALUE%"), 7, std::to_string(value));
}

// One story in one directory: each run meets the scenario and reference that the steps before it
// left, so the order of the steps matters.
TEST(GoldenTraces, BlessedOnceThenHeldToTheirTolerance) {
    TemporaryDirectory dir;
    const std::string scenario = dir.file("room-scenario.json");
    const std::string reference = dir.file("room-scenario.trace.csv");
    writeFile(scenario, scenarioWith(230));

    // No reference yet: the run passes on its expectations alone, and none is made.
    ProcessResult plain = runSimulator({"test", scenario});
    EXPECT_EQ(plain.exitStatus, 0) << plain.out;
    EXPECT_FALSE(fileExists(reference));

    ProcessResult blessed = runSimulator({"test", scenario, "--bless"});
    EXPECT_EQ(blessed.exitStatus, 0) << blessed.out << blessed.err;
    EXPECT_TRUE(contains(blessed.out, "      created " + reference + " (80 cycles)\n")) << blessed.out;
    // Kept to show later that a failing run leaves the file byte for byte as it was. The header
    // lists the variables in the order of "record".
    const std::string golden = readFile(reference);
    EXPECT_EQ(golden.substr(0, golden.find('\n')), "time_s,sensor.room1.t,room1.t.out");

    EXPECT_EQ(runSimulator({"test", scenario}).exitStatus, 0);

    // The sensor now steps to 240: the output leaves its reference from 60 s, once it passes 225.
    writeFile(scenario, scenarioWith(240));
    ProcessResult failed = runSimulator({"test", scenario});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_TRUE(contains(failed.out, "FAIL  " + scenario)) << failed.out;
    EXPECT_TRUE(contains(failed.out, scenario + ": reference " + reference +
                                         ": sensor.room1.t: first divergence at 20 s: 240, reference 230;"))
        << failed.out;
    EXPECT_TRUE(contains(failed.out, "room1.t.out: first divergence at 60 s: 230, reference 225;"))
        << failed.out;
    EXPECT_EQ(readFile(reference), golden) << "replaced without --bless";

    // 5% of the reference 230 is 11.5, more than the sensor's departure of 10; at 60 s the output
    // is 5 away from 225, of which 5% is 11.25.
    ProcessResult tolerated = runSimulator({"test", scenario, "--tolerance", "5%"});
    EXPECT_EQ(tolerated.exitStatus, 0) << tolerated.out;

    ProcessResult reblessed = runSimulator({"test", scenario, "--bless"});
    EXPECT_EQ(reblessed.exitStatus, 0);
    EXPECT_TRUE(contains(reblessed.out, "      changed " + reference + ":\n")) << reblessed.out;
    // The cycles from 20 s to 79 s are the 60 that differ.
    EXPECT_TRUE(contains(reblessed.out,
                         "        sensor.room1.t: 60 of 80 cycles changed, the first at 20 s (was "
                         "230, now 240)\n"))
        << reblessed.out;
    // The reference now holds this very trace, so blessing again must report that nothing changed.
    ProcessResult again = runSimulator({"test", scenario, "--bless"});
    EXPECT_TRUE(contains(again.out, "      unchanged " + reference + "\n")) << again.out;
}

// The verdict line of one scenario, its time taken out.
std::string verdictOf(const std::string& out, const std::string& scenario) {
    // Group 1 is the verdict and group 2 the text in brackets up to the last comma before the
    // time, which varies from run to run. Without a match both groups are empty and the result is
    // a single space, which equals none of the expected verdicts.
    std::smatch line;
    std::regex_search(out, line, std::regex("(PASS|FAIL)  " + scenario + " \\(([^\n]*), [0-9.]+ s\\)\n"));
    return line[1].str() + " " + line[2].str();
}

TEST(GoldenTraces, DivergencesAreCountedApartFromExpectationsInEveryMode) {
    TemporaryDirectory dir;
    const std::string scenario = dir.file("room-scenario.json");
    writeFile(scenario, scenarioWith(230));
    // Records the reference at 230, which all the cases below are compared with.
    ASSERT_EQ(runSimulator({"test", scenario, "--bless"}).exitStatus, 0);
    // The same library under another name, so that --against has a second file to load whose
    // behaviour does not differ.
    fs::copy_file(KORVANE_LIBRARY_FILE, dir.file("copy.so"));
    std::string expecting = scenarioWith(240);
    // Position 1 is just after the opening brace. The first expectation allows any step up to 1000
    // and holds; the second asks for -1 at the last cycle and fails, which gives "1 of 2".
    expecting.insert(1, R"("expect": [{"variable": "room1.t.out", "maxStep": 1000}, {"variable": "room1.t.out", "at": 79, "equals": -1}],)");
    struct Case {
        std::string text;
        std::vector<std::string> mode;
        std::string verdict;
    };
    // The case that blesses uses 230 again and so leaves the reference's values as they are.
    // Blessing a case with 240 would make the later ones pass.
    for (const Case& c : std::vector<Case>{
             {scenarioWith(230), {}, "PASS 2 recorded variables"},
             {scenarioWith(230), {"--bless"}, "PASS 2 recorded variables"},
             {scenarioWith(230), {"--against", dir.file("copy.so")}, "PASS 2 recorded variables"},
             {scenarioWith(240), {}, "FAIL 2 of 2 recorded variables diverge"},
             {expecting, {}, "FAIL 1 of 2 expectations failed, 2 of 2 recorded variables diverge"},
         }) {
        writeFile(scenario, c.text);
        std::vector<std::string> arguments{"test", scenario};
        arguments.insert(arguments.end(), c.mode.begin(), c.mode.end());
        ProcessResult run = runSimulator(arguments);
        EXPECT_EQ(verdictOf(run.out, scenario), c.verdict) << run.out;
    }
}

TEST(GoldenTraces, ANamedReferenceMustExistAndToleranceMayBeTheScenarios) {
    TemporaryDirectory dir;
    const std::string scenario = dir.file("room-scenario.json");
    std::string text = scenarioWith(230);
    // Unlike the reference with the default name, one that the scenario names must exist: without
    // it the run ends with status 2 instead of passing. The path is taken relative to the
    // scenario's directory. The tolerance covers the sensor alone.
    text.insert(1, R"("reference": "golden/room.csv", "tolerances": {"sensor.room1.t": {"absolute": 10}},)");
    writeFile(scenario, text);
    ProcessResult missing = runSimulator({"test", scenario});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_TRUE(contains(missing.out, scenario + ": /reference: " + dir.file("golden/room.csv") +
                                          " does not exist; korvane-sim test --bless records it"))
        << missing.out;
    fs::create_directories(dir.file("golden"));
    EXPECT_EQ(runSimulator({"test", scenario, "--bless"}).exitStatus, 0);
    EXPECT_TRUE(fileExists(dir.file("golden/room.csv")));

    // 240 for 230 is within the scenario's 10 for the sensor, not for the output.
    std::string changed = text;
    // The first "230" in the text is the event's value, as nothing inserted before it contains
    // those digits.
    changed.replace(changed.find("230"), 3, "240");
    writeFile(scenario, changed);
    ProcessResult run = runSimulator({"test", scenario});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(contains(run.out, "sensor.room1.t: first divergence")) << run.out;
    // The output has no tolerance of its own, so 230 against 225 at 60 s still counts. A reference
    // named by the scenario is reported by its key, /reference, with the path in brackets.
    EXPECT_TRUE(contains(
        run.out, ": /reference (" + dir.file("golden/room.csv") + "): room1.t.out: first divergence at 60 s"))
        << run.out;
}

TEST(GoldenTraces, AgainstASecondPlugInADivergenceIsAFailure) {
    TemporaryDirectory dir;
    const std::string scenario = dir.file("fixed-scenario.json");
    // Only the error output is recorded, and the event puts room1 into another mode at 30 s. The
    // two libraries first differ there, the one under test giving 8 and the changed one 9.
    writeFile(scenario, R"({"period": 1, "duration": 60, "record": ["room1.t.out.err"],
      "events": [{"at": 30, "mode": "error", "instance": "room1", "to": "fixed"}]})");
    ProcessResult run = runSimulator({"test", scenario, "--against", KORVANE_CHANGED_LIBRARY_FILE});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(contains(run.out, scenario + ": --against " KORVANE_CHANGED_LIBRARY_FILE
                                             ": room1.t.out.err: first divergence at 30 s: 8, against 9;"))
        << run.out;
    // A copy of the library under test must agree with it in every cycle, so this run passes.
    fs::copy_file(KORVANE_LIBRARY_FILE, dir.file("copy.so"));
    EXPECT_EQ(runSimulator({"test", scenario, "--against", dir.file("copy.so")}).exitStatus, 0);
    // --against and --bless together are refused with status 2, even though the copy would have
    // agreed.
    ProcessResult both = runSimulator({"test", scenario, "--against", dir.file("copy.so"), "--bless"});
    EXPECT_EQ(both.exitStatus, 2);
}

// A reference that is a recording, the scenario's own (a gateway record
// replayed against itself) or another one, is never blessed over.
TEST(GoldenTraces, BlessingNeverReplacesARecording) {
    TemporaryDirectory dir;
    // Its header begins with time,clock_s, where a trace's begins with time_s; the refusal of
    // other.csv names this header as its reason.
    const std::string record = "time,clock_s,sensor.room1.t,room1.t.out\n"
                               "2026-03-29T01:00:00.000Z,7200.000000000,200,200\n"
                               "2026-03-29T01:00:01.000Z,7201.000000000,210,205\n"
                               "2026-03-29T01:00:02.000Z,7202.000000000,210,210\n";
    writeFile(dir.file("rec.csv"), record);
    writeFile(dir.file("other.csv"), record);
    // Both files have the same content, so only their role differs. rec.csv is also the file that
    // "trend" replays, and that reason is the one given although its header would do as well.
    const struct {
        const char* reference;
        std::string why;
    } cases[] = {
        {"rec.csv", "this scenario's recording (its /trend/file)"},
        {"other.csv", "a korvane-gateway record (its header begins with time,clock_s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::string scenario = dir.file("rec-scenario.json");
        writeFile(scenario, std::string(R"({"period": 1, "record": ["room1.t.out"], "reference": ")") +
                                c.reference + R"(", "trend": {"file": "rec.csv",
                                "points": {"sensor.room1.t": {"variable": "sensor.room1.t"}}}})");
        ProcessResult blessed = runSimulator({"test", scenario, "--bless"});
        EXPECT_EQ(blessed.exitStatus, 2) << blessed.out;
        EXPECT_TRUE(contains(blessed.out, scenario + ": /reference: " + dir.file(c.reference) + " is " + c.why +
                                              ", not a trace: --bless would replace it with this run's trace, "
                                              "so it is left as it is; name another file as the reference"))
            << blessed.out;
        // Both files are compared after each case, so a write to the wrong one would show too.
        EXPECT_EQ(readFile(dir.file("rec.csv")), record);
        EXPECT_EQ(readFile(dir.file("other.csv")), record);
    }
}

// A signal to korvane-sim test while it blesses: the staged reference is
// removed (by the worker that wrote it) and the old one stays.
TEST(GoldenTraces, ASignalWhileBlessingRemovesTheStagedReference) {
    TemporaryDirectory dir;
    const std::string scenario = dir.file("long-scenario.json");
    // A hundred million cycles, so that the run is still writing its trace when the signal
    // arrives.
    writeFile(scenario, R"({"period": 1, "cycles": 100000000, "record": ["room1.t.out"]})");
    // The reference from before the run. It must survive unchanged, since an interrupted run has
    // no complete trace to put in its place.
    const std::string previous = "time_s,room1.t.out\n0,170\n";
    writeFile(dir.file("long-scenario.trace.csv"), previous);
    // Both signals use the same directory, so the second round also starts from what the first one
    // left.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ProcessSetup setup;
        setup.arguments = {"test", scenario, "--bless"};
        // The signal is to be sent once a staged file shows up in the watched directory, which is
        // why both fields are set.
        setup.signalWhileStaging = signal;
        setup.watchedDirectory = dir.path();
        ProcessResult run = runSimulatorWith(setup);
        // The process must end by the signal itself, not by an exit status of its own.
        EXPECT_EQ(run.signal, signal) << run.out << run.err;
        // The worker ends just after korvane-sim itself: bounded, ten seconds.
        for (int i = 0; i < 1000 && !temporaryFiles(dir).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The whole listing is compared, so a leftover under any name fails the test, not only one
        // that temporaryFiles recognises.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"long-scenario.json", "long-scenario.trace.csv"}));
        EXPECT_EQ(readFile(dir.file("long-scenario.trace.csv")), previous);
    }
}

} // namespace
