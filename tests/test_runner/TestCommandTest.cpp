// korvane-sim as a test runner, run as a subprocess against the real plug-in:
// expectations in a plain run, korvane-sim test over folders with its JUnit
// report, and korvane-sim check.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SimulatorProcess.h"
#include "XmlCheck.h"

using namespace simtest;
namespace fs = std::filesystem;

namespace {

// A temporary folder whose subfolders go with it.
class Workspace {
public:
    // The body runs before dir itself is destroyed, so dir is already empty by then. remove_all
    // takes each entry with its contents, which a nested path such as site/floor2 needs.
    ~Workspace() {
        for (const std::string& entry : dir.entries()) {
            fs::remove_all(dir.file(entry));
        }
    }
    // Parent folders are created first, so a test can name a nested file without preparing its
    // folder. The full path comes back, ready to be an argument of the simulator.
    std::string write(const std::string& relative, const std::string& content) {
        std::string path = dir.file(relative);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, content);
        return path;
    }
    // Without an argument this is the workspace folder itself. The path need not exist, which the
    // test of a missing path relies on.
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? dir.path() : dir.file(relative);
    }

private:
    TemporaryDirectory dir;
};

// The config path is relative to the scenario's own folder, so this text works only in a folder
// beside configs, such as site or many, and only once configs/room-config.json is written.
const char* const PASSING = R"({
  "config": "../configs/room-config.json",
  "period": 1, "duration": 20, "record": ["room1.t.out"],
  "expect": [
    {"variable": "room1.t.out", "from": 0, "to": 5, "equals": 170},
    {"variable": "room1.t.out", "at": 6, "equals": 195}
  ]
})";

// Against the bundled default configuration; the output is 195 at 6 s.
const char* const FAILING = R"({
  "period": 1, "duration": 20, "record": ["room1.t.out"],
  "expect": [
    {"variable": "room1.t.out", "maxStep": 30},
    {"note": "wrong on purpose", "variable": "room1.t.out", "at": 6, "equals": 190}
  ]
})";

// Valid JSON, but room9.t is not described in the default configuration. The scenario therefore
// counts as an error (exit status 2), not as a failed expectation (exit status 1).
const char* const BROKEN = R"({"period": 1, "duration": 20, "record": ["room9.t"]})";

// The output with the run times taken out, which vary from run to run.
std::string withoutTimes(const std::string& out) {
    // The pattern needs a decimal point and the closing parenthesis: "(2 expectations, 0.04 s)"
    // becomes "(2 expectations, T s)", while simulated times such as "at 6 s:" stay and are still
    // compared.
    return std::regex_replace(out, std::regex("[0-9]+\\.[0-9]+ s\\)"), "T s)");
}

// Three scenarios with three outcomes: one passes, one fails, one is an error. The other two files
// must not be picked up: notes.json does not end in "scenario.json", and the draft has a matching
// name but lies in a folder starting with a dot. Neither is valid JSON, so running one would add
// an error to the counts the tests expect.
void writeSite(Workspace& w) {
    w.write("configs/room-config.json", readFile(examplePath("default-config.json")));
    w.write("site/room1-scenario.json", PASSING);
    w.write("site/floor2/failing-scenario.json", FAILING);
    w.write("site/broken-scenario.json", BROKEN);
    w.write("site/notes.json", "not a scenario, not even JSON");
    w.write("site/.drafts/draft-scenario.json", "{");
}

TEST(TestCommand, RunsAFolderReportsEachScenarioInOrderAndExitsByTheWorst) {
    Workspace w;
    writeSite(w);
    std::string site = w.path("site");
    ProcessResult run =
        runSimulator({"test", site, "--library", libraryPath(), "--junit", w.path("report.xml")});
    // One error outweighs one failure, so the status is 2. Standard error stays empty because a
    // scenario's own error is part of the report on standard output.
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_EQ(run.err, "");
    // Scenarios stand in path order: broken, floor2/failing, room1. In the failing one only the
    // second expectation fails: the output steps from 170 to 195, which is 25 and within its
    // maxStep of 30.
    EXPECT_EQ(withoutTimes(run.out),
              "ERROR " + site +
                  "/broken-scenario.json\n"
                  "      " +
                  site +
                  "/broken-scenario.json: /record/0: no variable \"room9.t\" is described in "
                  "(bundled) default-config.json\n"
                  "FAIL  " +
                  site +
                  "/floor2/failing-scenario.json (1 of 2 expectations failed, T s)\n"
                  "      " +
                  site +
                  "/floor2/failing-scenario.json: /expect/1 (\"wrong on purpose\"): at 6 s: expected "
                  "room1.t.out = 190 at 6 s; found room1.t.out = 195\n"
                  "PASS  " +
                  site +
                  "/room1-scenario.json (2 expectations, T s)\n"
                  "1 passed, 1 failed, 1 error\n");

    std::unique_ptr<XmlElement> report = parseXml(readFile(w.path("report.xml")));
    EXPECT_EQ(report->attributes["tests"], "3");
    // Keyed by name, so two test cases of one name would collapse and miss the size of 3 asserted
    // below. The pointers lead into the tree that report owns, so report has to outlive them.
    std::map<std::string, const XmlElement*> cases;
    for (const XmlElement* c : findAll(*report, "testcase")) {
        cases[c->attributes.at("name")] = c;
    }
    ASSERT_EQ(cases.size(), 3u);
    const XmlElement& broken = *cases.at("broken-scenario");
    const XmlElement& failing = *cases.at("failing-scenario");
    const XmlElement& passing = *cases.at("room1-scenario");
    // The name is the file name without .json and the classname is the scenario's folder, so
    // scenarios in subfolders are told apart by classname.
    EXPECT_EQ(broken.attributes.at("classname"), site);
    EXPECT_EQ(findAll(broken, "error").size(), 1u);
    EXPECT_EQ(failing.attributes.at("classname"), site + "/floor2");
    EXPECT_EQ(failing.attributes.at("assertions"), "2");
    // An ASSERT, because the next line indexes the first failure.
    ASSERT_EQ(findAll(failing, "failure").size(), 1u);
    EXPECT_NE(findAll(failing, "failure")[0]->attributes.at("message").find("/expect/1"), std::string::npos);
    EXPECT_TRUE(findAll(passing, "failure").empty());
    // The run's own closing message is kept in the report: a duration of 20 at a period of 1 gives
    // 20 cycles.
    EXPECT_NE(findAll(passing, "system-out").at(0)->text.find("korvane-sim: ran 20 cycles"),
              std::string::npos);
    // The shell runs xmllint against the JUnit schema. The status is 0 only if the tool is found
    // and the report is valid; its messages are discarded, so run the command by hand to see why
    // it fails.
    int status = std::system(
        ("xmllint --noout --schema '" KORVANE_JUNIT_XSD "' '" + w.path("report.xml") + "' 2>/dev/null")
            .c_str());
    EXPECT_EQ(status, 0);
}

// Runs the command once per set of paths. The status is 0 when all pass, 1 with a failure and 2
// with an error, and the closing line mentions errors only when there are some.
TEST(TestCommand, ExitStatusAndClosingLineFollowTheOutcomes) {
    Workspace w;
    writeSite(w);
    struct Case {
        std::vector<std::string> paths;
        int status;
        // Compared with the end of standard output only, so the lines for the single scenarios do
        // not matter here.
        const char* last;
    } cases[] = {
        {{w.path("site/room1-scenario.json")}, 0, "1 passed, 0 failed\n"},
        {{w.path("site/room1-scenario.json"), w.path("site/floor2")}, 1, "1 passed, 1 failed\n"},
        // A file named twice runs once.
        {{w.path("site/floor2/failing-scenario.json"), w.path("site/floor2")}, 1, "0 passed, 1 failed\n"},
        {{w.path("site/broken-scenario.json")}, 2, "0 passed, 0 failed, 1 error\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"test"};
        arguments.insert(arguments.end(), c.paths.begin(), c.paths.end());
        ProcessResult run = runSimulator(arguments);
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
        std::string last = c.last;
        // Output shorter than the expected ending would make the unsigned subtraction below wrap
        // around, so the test stops here instead.
        ASSERT_GE(run.out.size(), last.size());
        EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last) << run.out;
    }
}

TEST(TestCommand, ParallelJobsGiveTheSameReport) {
    Workspace w;
    writeSite(w);
    for (int i = 0; i < 6; ++i) {
        // Odd numbers fail and even ones pass, so six files give 3 of each, and the two kinds
        // alternate in path order.
        w.write("many/room" + std::to_string(i) + "-scenario.json", i % 2 ? FAILING : PASSING);
    }
    w.write("configs/room-config.json", readFile(examplePath("default-config.json")));
    ProcessResult one = runSimulator({"test", w.path("many"), "--jobs", "1"});
    ProcessResult four = runSimulator({"test", w.path("many"), "--jobs", "4"});
    EXPECT_EQ(one.exitStatus, 1);
    EXPECT_EQ(four.exitStatus, 1);
    // With four jobs the scenarios may finish in any order, yet the report must list them as a
    // single job does. Only the run times may differ.
    EXPECT_EQ(withoutTimes(one.out), withoutTimes(four.out));
    EXPECT_NE(one.out.find("3 passed, 3 failed\n"), std::string::npos) << one.out;
}

// Output through a pseudo-terminal, as a person at a terminal sees it.
std::string onTerminal(const std::vector<std::string>& arguments) {
    // forkpty makes the new terminal the child's standard input, output and error, so the
    // simulator finds a terminal there. Both output streams arrive mixed on master.
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty failed";
        return "";
    }
    if (child == 0) {
        execSimulator(arguments);
    }
    std::string out;
    char buffer[4096];
    ssize_t n;
    // Reads until the child has closed its side. On Linux that shows as an error (EIO) rather than
    // an end of file, so a negative result ends the loop too. Reading comes before waitpid because
    // a child with a full terminal buffer would block and never exit.
    while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    ::waitpid(child, nullptr, 0);
    // The terminal turns each "\n" into "\r\n", so callers should search for text within one line.
    return out;
}

TEST(TestCommand, AProgressLineOnATerminalAndNoneWhenPiped) {
    Workspace w;
    writeSite(w);
    // A single job finishes scenarios one at a time, so a count of 1 of 3 is bound to come up.
    std::string terminal = onTerminal({"test", w.path("site"), "--jobs", "1"});
    // The carriage return and the escape sequence go back to the line's start and clear it, so
    // each progress line replaces the one before.
    EXPECT_NE(terminal.find("\r\033[Krunning: 1 of 3 scenarios done"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("1 passed, 1 failed, 1 error"), std::string::npos) << terminal;
    ProcessResult piped = runSimulator({"test", w.path("site")});
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
    EXPECT_EQ(piped.out.find("running"), std::string::npos);
}

TEST(TestCommand, PathsThatNameNoScenarioAreRefused) {
    Workspace w;
    // The folder holds a JSON file, so the refusal depends on the file's name and not on the
    // folder being bare.
    w.write("empty/notes.json", "{}");
    const std::pair<std::string, std::string> cases[] = {
        {w.path("missing"), w.path("missing") + ": no such file or folder"},
        {w.path("empty"), w.path("empty") + ": no scenario in this folder (files whose names end in "
                                            "\"scenario.json\")"},
    };
    for (const auto& c : cases) {
        ProcessResult run = runSimulator({"test", c.first});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "korvane-sim: " + c.second + "\n");
    }
    // No path at all is refused as well; only the status is checked.
    ProcessResult none = runSimulator({"test"});
    EXPECT_EQ(none.exitStatus, 2);
}

TEST(TestCommand, EveryExampleScenarioPasses) {
    // Counted here independently of the simulator, so an example that the command skips makes the
    // test fail just as a failing one does.
    std::size_t scenarios = 0;
    for (const auto& entry : fs::recursive_directory_iterator(KORVANE_EXAMPLES_DIR)) {
        std::string name = entry.path().filename().string();
        // "scenario.json" has 13 characters; in "room1-scenario.json", of 19, the comparison
        // starts at position 6. The size is tested first so that the subtraction cannot wrap
        // around.
        scenarios += name.size() > 13 && name.compare(name.size() - 13, 13, "scenario.json") == 0 ? 1 : 0;
    }
    ProcessResult run = runSimulator({"test", KORVANE_EXAMPLES_DIR});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(std::to_string(scenarios) + " passed, 0 failed\n"), std::string::npos) << run.out;
}

TEST(RunWithExpectations, AFailureExitsOneNamesItAndIsMarkedOnThePlot) {
    Workspace w;
    std::string scenario = w.write("failing-scenario.json", FAILING);
    ProcessResult run =
        runSimulator({"--scenario", scenario, "--csv", w.path("t.csv"), "--plot", w.path("p.svg")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // A plain run reports the failed expectation on standard error with the program's name in
    // front, where the test command puts it in its report on standard output.
    EXPECT_NE(run.err.find("korvane-sim: " + scenario +
                           ": /expect/1 (\"wrong on purpose\"): at 6 s: expected "
                           "room1.t.out = 190 at 6 s; found room1.t.out = 195\n"),
              std::string::npos)
        << run.err;
    // The outputs are still written: they show what went wrong.
    std::string svg = readFile(w.path("p.svg"));
    EXPECT_NE(svg.find("/expect/1"), std::string::npos);

    // Cycles of 1 s over 20 s run at 0 to 19 s, so an expectation at 30 s could never be judged.
    // It is refused with status 2 rather than counted as a failure.
    std::string bad = w.write("bad-scenario.json", R"({"period": 1, "duration": 20, "record": ["room1.t.out"],
        "expect": [{"variable": "room1.t.out", "at": 30, "equals": 1}]})");
    ProcessResult refused = runSimulator({"--scenario", bad, "--quiet"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err,
              "korvane-sim: " + bad + ": /expect/0/at: the time is after the last cycle (at 19 s)\n");
}

TEST(CheckCommand, ShowsBindingsSettingsAndAlertsOfEveryInstance) {
    ProcessResult run = runSimulator({"check", "--config", examplePath("two-rooms-config.json")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Columns are padded; what matters is what stands in each row, in order.
    std::string out = std::regex_replace(run.out, std::regex(" +"), " ");
    // Rows in the order of the output. room2 leaves both smoothing settings out and gets them
    // marked as defaults; room3 sets its own, which carry no mark.
    const char* expected[] = {
        "instance room2 (/instances/0)\n",
        " input.t.value sensor.room2.t T_INT 210 - -\n",
        " output.t.value room2.t.out T_INT 0 - bus.room2.t\n",
        " settings: smooth.delta = 5 (default), smooth.period = 5 (default)\n",
        "instance room3 (/instances/1)\n",
        " output.t.value room3.t.out T_INT 150 - bus.room3.t\n",
        " setting.t.smooth room3.smooth T_INT 1 - -\n",
        " settings: smooth.delta = 2, smooth.period = 9\n",
        " alerts: room3.probe\n",
        " outdoor.t site.outdoor.t T_INT 50 - -\n",
        " alerts: site.alarm\n",
        "2 instances created and destroyed; the configuration is ready to deploy.\n",
    };
    std::size_t at = 0;
    for (const char* line : expected) {
        // Each search starts where the last row was found, which enforces the order. A missing row
        // leaves the position alone, so the rows after it are still checked.
        std::size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << out;
        at = found == std::string::npos ? at : found;
    }
    ProcessResult imports = runSimulator({"check", "--config", examplePath("default-config.json")});
    EXPECT_NE(std::regex_replace(imports.out, std::regex(" +"), " ")
                  .find(" input.t.value room1.t.in T_INT 0 sensor.room1.t -\n"),
              std::string::npos)
        << imports.out;
    EXPECT_NE(imports.out.find("settings (not read by the mapper): site = \"demo building\""),
              std::string::npos);
}

TEST(CheckCommand, RefusesWithTheMessagesOfARun) {
    Workspace w;
    std::string config = readFile(examplePath("default-config.json"));
    std::string::size_type at = config.find("\"smooth.delta\": \"5\"");
    // Stops the test if the example no longer holds this text, since replace would throw at npos.
    ASSERT_NE(at, std::string::npos);
    // The value stays a JSON string, so the file still parses and is refused only where the
    // setting is read as an integer.
    config.replace(at, std::string("\"smooth.delta\": \"5\"").size(), "\"smooth.delta\": \"five\"");
    std::string path = w.write("config.json", config);
    ProcessResult check = runSimulator({"check", "--config", path});
    ProcessResult run = runSimulator({"--config", path, "--scenario", examplePath("default-scenario.json")});
    EXPECT_EQ(check.exitStatus, 2);
    EXPECT_EQ(check.out, "");
    // Both commands get the same path, so their messages can be compared whole, path included.
    EXPECT_EQ(check.err, run.err);
    EXPECT_NE(check.err.find("KVSetting \"smooth.delta\" is not an integer"), std::string::npos) << check.err;
}

} // namespace
