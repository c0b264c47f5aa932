// Command-line handling, outputs that cannot be written, and a day of
// one-second cycles from the bundled examples.
#include <algorithm>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"

using namespace simtest;

TEST(CommandLine, HelpListsTheOptions) {
    ProcessResult run = runSimulator({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    // Looks for the option names alone, so the help text around them can be reworded freely.
    for (const char* option :
         {"--config", "--scenario", "--library", "--csv", "--every", "--plot", "--quiet"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

// Each row pairs a command line with the beginning of the expected message.
TEST(CommandLine, UsageErrorsExitWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--frobnicate"}, "korvane-sim: The following argument was not expected: --frobnicate"},
        {{"--config"}, "korvane-sim: --config: 1 required FILE missing"},
        {{"--config", "x.json"}, "korvane-sim: --config x.json needs a --scenario too"},
        {{"--scenario", "/nonexistent/s.json"},
         "korvane-sim: /nonexistent/s.json: cannot open the file: No such file or directory"},
        {{"--scenario", "/"}, "korvane-sim: /: cannot read the file: Is a directory\n"},
        {{"--csv", "same.out", "--plot", "same.out"},
         "korvane-sim: --csv and --plot name the same file same.out"},
        {{"--every", "0"}, "korvane-sim: --every 0: expected seconds in whole milliseconds"},
        {{"--every", "0.0005"}, "korvane-sim: --every 0.0005: expected seconds in whole milliseconds"},
        {{"--every", "1e10"}, "korvane-sim: --every 1e10: expected seconds in whole milliseconds"},
        {{"--plot", "p.svg", "--every", "60"}, "korvane-sim: --every thins the CSV trace, and only a --plot"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its first argument, so no row may have an empty argument list.
        SCOPED_TRACE(c.arguments.front());
        ProcessResult run = runSimulator(c.arguments);
        EXPECT_EQ(run.exitStatus, 2);
        // Compares just as many characters as the row gives, so a message may go on after them.
        // The row for "/" includes the line break and so fixes its whole line.
        EXPECT_EQ(run.err.compare(0, std::char_traits<char>::length(c.message), c.message), 0) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLine, UnwritableOutputExitsWithStatusOneAndWritesNothing) {
    TemporaryDirectory dir;
    // The CSV path is writable and the plot's folder does not exist, so the failure comes from the
    // second output alone.
    ProcessResult run =
        runSimulator({"--csv", dir.file("trace.csv"), "--plot", dir.file("missing/plot.svg")});
    // Status 1 sets a failed output apart from bad input or usage, which give 2.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "korvane-sim: cannot write " + dir.file("missing/plot.svg") +
                           ": cannot create a temporary file: No such file or directory\n");
    // The trace was ready first but is not left behind alone either.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(CommandLine, ExplicitLibraryAndDashForStandardOutput) {
    ProcessResult run = runSimulator({"--library", libraryPath(), "--csv", "-", "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The default scenario has 240 cycles, and the header line makes 241. A summary mixed into the
    // trace would change the count.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 241);
}

TEST(Examples, ADayOfOneSecondCyclesRunsToTheEnd) {
    TemporaryDirectory dir;
    // The scenario is given without a configuration, which is allowed; the reverse is a usage
    // error above.
    ProcessResult run =
        runSimulator({"--scenario", examplePath("day-scenario.json"), "--csv", dir.file("day.csv")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::string csv = readFile(dir.file("day.csv"));
    // One header line and 86400 rows, one for each second of the day.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 86401);
    // The first cycle is at 0 s, so the last is at 86399. The line break and the comma make the
    // match a whole first field.
    EXPECT_NE(csv.find("\n86399,"), std::string::npos);
    EXPECT_NE(run.out.find("ran 86400 cycles of 1 s"), std::string::npos) << run.out;
}
