// korvane-sim diff against the real plug-in: a plug-in built with one
// constant changed is found at the first cycle it differs, a copy of the
// same plug-in is equal, a stored trace serves as the reference, and the
// tolerance decides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SimulatorProcess.h"

using namespace simtest;
namespace fs = std::filesystem;

namespace {

// Starts korvane-sim's diff command as a separate process and judges it by exit status and literal
// report text. Status 0 means that each compared variable stayed within tolerance, 1 that some
// variable diverged, and 2 that the input was refused. The reference is either a second plug-in,
// run on the same scenario, or a CSV trace recorded earlier. Inputs that a test has to alter are
// first written into its own TemporaryDirectory, so the examples stay untouched. Since wording,
// numbers and line ends are matched as they stand, a change to the report's text has to be made
// here too.
const std::string FIXED_CODE = std::string(KORVANE_TEST_DATA_DIR) + "/fixed-code-scenario.json";

// Plain substring search. An empty part is found in any text, so a table row with an empty
// expected report is decided by its exit status alone.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Diff, FindsTheChangedPlugInAtTheFirstCycleItDiffers) {
    ProcessResult run =
        runSimulator({"diff", "--against", KORVANE_CHANGED_LIBRARY_FILE, "--scenario", FIXED_CODE});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(contains(run.out, "  room1.t.out: within tolerance (exact), 60 cycles\n")) << run.out;
    // The error mode turns to the fixed code at 30 s: 8 in the shipped plug-in, 9 in the changed one.
    EXPECT_TRUE(contains(run.out,
                         "  room1.t.out.err: first divergence at 30 s: 8, against 9; worst at 30 s: 8, "
                         "against 9, 1 outside the tube; 30 of 60 cycles outside (exact)\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "1 of 2 recorded variables diverge\n")) << run.out;
    // The path is joined by the compiler to the literals around it, so
    // KORVANE_CHANGED_LIBRARY_FILE must expand to a string literal and not to an expression.
    EXPECT_TRUE(contains(run.out, "  against:   " KORVANE_CHANGED_LIBRARY_FILE " (Korvane ")) << run.out;

    // The two codes differ by |8 - 9| = 1, so a tolerance of exactly 1 must still accept them: the
    // limit itself counts as inside. With --quiet and nothing diverging, the output must then be
    // empty, not merely free of divergence lines.
    ProcessResult tolerated = runSimulator({"diff", "--quiet", "--against", KORVANE_CHANGED_LIBRARY_FILE,
                                            "--scenario", FIXED_CODE, "--tolerance", "1"});
    EXPECT_EQ(tolerated.exitStatus, 0) << tolerated.out << tolerated.err;
    EXPECT_EQ(tolerated.out, "");
}

TEST(Diff, ACopyOfThePlugInIsEqual) {
    TemporaryDirectory dir;
    // The copy has the same bytes under another path, so a difference reported here would come
    // from running or comparing the two sides and not from the plug-in's code.
    fs::copy_file(KORVANE_LIBRARY_FILE, dir.file("libKorvane-copy.so"));
    for (const char* scenario :
         {"default-scenario.json", "two-rooms-scenario.json", "room1-history-scenario.json"}) {
        std::vector<std::string> arguments = {"diff", "--against", dir.file("libKorvane-copy.so"),
                                              "--scenario", examplePath(scenario)};
        // Of the three scenarios only this one is given a configuration; the others run on the
        // simulator's default. Wrapping the name in std::string makes this a comparison of text,
        // not of pointers.
        if (std::string(scenario) == "two-rooms-scenario.json") {
            arguments.insert(arguments.end(), {"--config", examplePath("two-rooms-config.json")});
        }
        ProcessResult run = runSimulator(arguments);
        EXPECT_EQ(run.exitStatus, 0) << scenario << run.out << run.err;
        EXPECT_TRUE(contains(run.out, "every recorded variable is within its tolerance\n")) << run.out;
    }
}

TEST(Diff, RunsTheOldPlugInOnItsOwnConfiguration) {
    TemporaryDirectory dir;
    fs::copy_file(KORVANE_LIBRARY_FILE, dir.file("libKorvane-old.so"));
    // The old site's configuration: another build number in its header, no calibration.
    std::string config = readFile(examplePath("default-config.json"));
    // The 11 is the length of the text being replaced. If the example no longer holds this build
    // number, find gives npos and replace throws std::out_of_range, so the test fails instead of
    // running on an unedited configuration.
    config.replace(config.find("0.3.13.1413"), 11, "0.3.13.1200");
    // Only the first match is changed, and 15 is again the length of the text searched for. This
    // takes the offset from -5 to 0, which is the whole difference between 195 and 200 in the
    // expected report.
    config.replace(config.find("\"default\": \"-5\""), 15, "\"default\": \"0\"");
    writeFile(dir.file("old-config.json"), config);
    // Only the old side reads the edited file. The current side gets no --config and keeps the
    // default, so the report must name 195 first, as its own value, and 200 as the value it is
    // held against.
    ProcessResult run = runSimulator({"diff", "--quiet", "--against", dir.file("libKorvane-old.so"),
                                      "--against-config", dir.file("old-config.json")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // Both start at 170; the first step lands on 195 with the calibration and on 200 without.
    EXPECT_TRUE(contains(run.out, "  room1.t.out: first divergence at 6 s: 195, against 200;")) << run.out;
}

TEST(Diff, ComparesWithAStoredTraceWithinItsTolerance) {
    TemporaryDirectory dir;
    ProcessResult record = runSimulator({"--quiet", "--csv", dir.file("trace.csv")});
    // Stops the test here, because without a recorded trace the comparisons below would fail for a
    // reason that has nothing to do with diff.
    ASSERT_EQ(record.exitStatus, 0) << record.err;
    ProcessResult same = runSimulator({"diff", "--quiet", "--reference", dir.file("trace.csv")});
    EXPECT_EQ(same.exitStatus, 0) << same.out << same.err;

    // room1.t.out (the third column) 3 higher from 30 s to 33 s in the reference.
    std::ifstream in(dir.file("trace.csv"));
    std::ofstream out(dir.file("changed.csv"));
    std::string line;
    // Lines count from 1 and the first is the header, so line n holds the time n - 2 seconds: 32
    // is 30 s and 35 is 33 s.
    for (int number = 1; std::getline(in, line); ++number) {
        if (number >= 32 && number <= 35) {
            // `first` is the start of the second column and `second` the comma that ends it. For a
            // row such as 30,210,205,0 they are 3 and 6; stoi then reads 205 from position 7,
            // stops at the next comma, and the row becomes 30,210,208,0.
            std::size_t first = line.find(',') + 1, second = line.find(',', first);
            line = line.substr(0, first) + line.substr(first, second - first) + "," +
                   std::to_string(std::stoi(line.substr(second + 1)) + 3) +
                   line.substr(line.find(',', second + 1));
        }
        out << line << "\n";
    }
    // Closing flushes the stream. The simulator is another process and could otherwise read a file
    // whose last rows are still in this one's buffer.
    out.close();
    // The reference is 3 too high in four cycles, so each tolerance is picked to fall just short
    // of 3 or to reach it. 2 is too little and 3 enough; 1 % of 208 is 2.08 and too little, while
    // 1.5 % is 3.12, or 3.075 if taken of 205, and enough. The two rows with 0.5 s run the same
    // command and check different pieces of its one report.
    const struct {
        std::vector<std::string> tolerance;
        int exitStatus;
        const char* report;
    } cases[] = {
        {{},
         1,
         "  room1.t.out: first divergence at 30 s: 205, reference 208; worst at 30 s: 205, reference 208, 3 "
         "outside the tube; 4 of 240 cycles outside (exact)\n"},
        {{"--tolerance", "2"}, 1, "4 of 240 cycles outside (±2)\n"},
        {{"--tolerance", "3"}, 0, ""},
        {{"--tolerance", "1%"}, 1, "4 of 240 cycles outside (±1 %)\n"},
        {{"--tolerance", "1.5%"}, 0, ""},
        // The reference held 205 until 29 s: within 4 s, it covers 30 s to 33 s.
        {{"--time-tolerance", "4"}, 0, ""},
        // A value one cycle late lies on the reference's step: only 31 s to 33 s are out.
        {{"--time-tolerance", "0.5"}, 1, "first divergence at 31 s: 205, reference 208; worst at 31 s"},
        {{"--time-tolerance", "0.5"}, 1, "3 of 240 cycles outside (±0, ±0.5 s)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"diff", "--quiet", "--reference", dir.file("changed.csv")};
        // The first row adds nothing here, which leaves the exact comparison that applies when no
        // tolerance is given.
        arguments.insert(arguments.end(), c.tolerance.begin(), c.tolerance.end());
        ProcessResult run = runSimulator(arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
        EXPECT_TRUE(contains(run.out, c.report)) << run.out;
    }
}

TEST(Diff, OverlaysBothTracesWithTheDivergenceMarked) {
    TemporaryDirectory dir;
    ProcessResult run = runSimulator({"diff", "--quiet", "--against", KORVANE_CHANGED_LIBRARY_FILE,
                                      "--scenario", FIXED_CODE, "--plot", dir.file("diff.svg")});
    // The divergence still sets status 1 when a plot is asked for, and the picture has to be
    // written all the same.
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    std::string svg = readFile(dir.file("diff.svg"));
    EXPECT_TRUE(contains(svg, "data-variable=\"room1.t.out.err\"")) << svg.substr(0, 400);
    EXPECT_TRUE(contains(svg, "data-variable=\"room1.t.out.err (against)\""));
    // The event list names the time as the report's text does, and a variable that never
    // diverges is drawn and listed once.
    EXPECT_TRUE(contains(svg, ": room1.t.out.err at 30 s: 8, against 9<")) << svg;
    EXPECT_TRUE(contains(svg, "data-variable=\"room1.t.out\""));
    // The two plug-ins agree on this variable, so a second line for it would only cover the first.
    EXPECT_FALSE(contains(svg, "room1.t.out (against)"));
}

TEST(Diff, RefusesBadInputWithStatusTwo) {
    TemporaryDirectory dir;
    // The x is the third character of the second line, after the 0 and the comma, which is where
    // the expected message's :2:3 comes from.
    writeFile(
        dir.file("bad.csv"),
        "time_s,sensor.room1.t,room1.t.out,sensor.room1.err,room1.t.out.err,room1.value.mode\n0,x,1,1,1,1\n");
    // a.so, b.csv and c.json are not created by this test. The expected messages speak of the
    // options, so the options have to be checked before a file is opened.
    const struct {
        std::vector<std::string> arguments;
        // A std::string and not a const char*, because two of the messages are put together at run
        // time from the temporary directory's path.
        std::string message;
    } cases[] = {
        {{"diff"}, "korvane-sim: diff needs exactly one of --against OLD.so and --reference TRACE.csv\n"},
        {{"diff", "--against", "a.so", "--reference", "b.csv"},
         "korvane-sim: diff needs exactly one of --against OLD.so and --reference TRACE.csv\n"},
        {{"diff", "--reference", "b.csv", "--against-config", "c.json"},
         "korvane-sim: --against-config is the configuration of the --against plug-in, which is not given\n"},
        {{"diff", "--reference", "b.csv", "--tolerance", "-1"},
         "korvane-sim: --tolerance -1: expected a number, 0 or more (in the variable's unit), or a "
         "percentage such "
         "as 1%\n"},
        {{"diff", "--reference", "b.csv", "--tolerance", "1", "--tolerance", "2"},
         "korvane-sim: --tolerance 2: give at most one value and one percentage\n"},
        {{"diff", "--reference", dir.file("bad.csv")},
         "korvane-sim: " + dir.file("bad.csv") +
             ":2:3: \"x\" is not a whole number of 64 bits, as a trace holds for \"sensor.room1.t\"\n"},
        {{"diff", "--reference", dir.file("none.csv")},
         "korvane-sim: " + dir.file("none.csv") + ": cannot open the file: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        ProcessResult run = runSimulator(c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        // Cuts off the usage hint where there is one. Where there is none, find gives npos, substr
        // keeps the whole text, and the full error output is compared.
        EXPECT_EQ(run.err.substr(0, run.err.find("Run with --help")), c.message);
    }
}

} // namespace
