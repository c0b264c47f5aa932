// What korvane-sim writes: the streamed trace against traces the in-memory
// formatter wrote before the outputs were streamed (tests/simulator/data),
// thinning, the plot of a long run, and every way a write can end: the output
// is whole, or the exit status is not 0 and no temporary file remains.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include "SimulatorProcess.h"
#include "XmlCheck.h"

using namespace simtest;

namespace {

std::string dataPath(const std::string& name) { return std::string(KORVANE_TEST_DATA_DIR) + "/" + name; }

// A newline at the end of the text adds no empty entry, so a trace of n cycles gives n + 1 entries
// with its header.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The reference for a run with no scenario and no configuration given. The tests of outputs
// compare with it to show that a file written by another route is whole.
std::string defaultTrace() { return readFile(dataPath("default.csv")); }

// A scenario for the default configuration; events as JSON text.
std::string scenario(long long cycles, const std::string& record, const std::string& events = "") {
    // Both lists are pasted in as they are, so callers supply the quotes around names and the
    // commas between entries. With a period of 1, cycle n falls at second n, and an event's time
    // is also its cycle number.
    return "{\"period\": 1, \"cycles\": " + std::to_string(cycles) + ", \"record\": [" + record +
           "], \"events\": [" + events + "]}";
}

} // namespace

// Each case runs without --csv, so the trace arrives on standard output and can be compared
// directly with the stored file.
TEST(StreamedTrace, IsByteForByteWhatTheInMemoryFormatterWrote) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* reference;
    } cases[] = {
        {"bundled default", {}, "default.csv"},
        {"two rooms",
         {"--config", examplePath("two-rooms-config.json"), "--scenario",
          examplePath("two-rooms-scenario.json")},
         "two-rooms.csv"},
        {"fractional times, quoted name, 64-bit values",
         {"--config", dataPath("edge-config.json"), "--scenario", dataPath("edge-scenario.json")},
         "edge.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so its arguments are copied before --quiet is added.
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--quiet");
        ProcessResult run = runSimulator(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, readFile(dataPath(c.reference)));
    }

    // The day's reference (1,371,340 bytes) is kept as its size and CRC-32.
    TemporaryDirectory dir;
    ProcessResult day = runSimulator(
        {"--quiet", "--scenario", examplePath("day-scenario.json"), "--csv", dir.file("day.csv")});
    ASSERT_EQ(day.exitStatus, 0) << day.err;
    std::string csv = readFile(dir.file("day.csv"));
    // A checksum says that the trace changed but not where. The size is checked beside it to tell
    // a trace of another length from one with other contents.
    boost::crc_32_type crc;
    crc.process_bytes(csv.data(), csv.size());
    EXPECT_EQ(csv.size(), 1371340u);
    EXPECT_EQ(crc.checksum(), 0x934a55acu);
}

TEST(StreamedTrace, EveryKeepsTheLastCycleOfEachInterval) {
    ProcessResult full = runSimulator({"--quiet", "--scenario", examplePath("day-scenario.json")});
    ASSERT_EQ(full.exitStatus, 0) << full.err;
    std::vector<std::string> all = lines(full.out);
    // One header and 86400 cycles. This must hold before going on, because the expected rows are
    // picked from this list by index.
    ASSERT_EQ(all.size(), 86401u);
    // With 60, the first interval covers cycles 0 to 59 and its last cycle is 59, followed by 119,
    // 179 and so on. An interval of 0.5 is shorter than one cycle, so it keeps every cycle, as 1
    // does.
    struct Case {
        const char* every;
        std::size_t firstRow; // the cycle of the first row written
        std::size_t step; // cycles between rows
    } cases[] = {{"60", 59, 60}, {"3600", 3599, 3600}, {"0.5", 0, 1}, {"1", 0, 1}, {"7", 6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.every);
        ProcessResult thin =
            runSimulator({"--quiet", "--scenario", examplePath("day-scenario.json"), "--every", c.every});
        ASSERT_EQ(thin.exitStatus, 0) << thin.err;
        std::vector<std::string> rows = lines(thin.out);
        std::vector<std::string> expected = {all[0]};
        // The header takes entry 0, so cycle n is entry n + 1.
        for (std::size_t cycle = c.firstRow; cycle < 86400; cycle += c.step) {
            expected.push_back(all[cycle + 1]);
        }
        // The last interval may be cut short by the end of the run; its last cycle is still written.
        if (expected.back() != all.back()) {
            expected.push_back(all.back());
        }
        EXPECT_EQ(rows, expected);
    }
}

TEST(Plot, ALongRunKeepsAOneCycleSpikeWhereItHappened) {
    TemporaryDirectory dir;
    // The axis is 740 units wide, so about 270 cycles share one unit. A plot that drew only some
    // of the cycles would be likely to miss a spike one cycle long.
    const long long cycles = 200000;
    const long long spikeAt = 123457;
    // The first event sets the value to 7 and the second puts it back to 0 one cycle later, so
    // exactly one cycle holds 7.
    writeFile(dir.file("scenario.json"),
              scenario(cycles, "\"sensor.room1.err\"",
                       "{\"at\": " + std::to_string(spikeAt) +
                           ", \"set\": \"sensor.room1.err\", \"value\": 7}, "
                           "{\"at\": " +
                           std::to_string(spikeAt + 1) + ", \"set\": \"sensor.room1.err\", \"value\": 0}"));
    ProcessResult run =
        runSimulator({"--quiet", "--scenario", dir.file("scenario.json"), "--plot", dir.file("p.svg")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::unique_ptr<XmlElement> svg = parseXml(readFile(dir.file("p.svg")));
    std::vector<const XmlElement*> series = findAll(*svg, "polyline");
    ASSERT_EQ(series.size(), 1u);
    std::istringstream points(series[0]->attributes.at("points"));
    // Groups the points by x, in ascending order, while the y values at one x stay in the order
    // they are drawn. Using a double as the key works because equal text parses to an equal
    // number.
    std::map<double, std::vector<double>> ysByX;
    for (std::string pair; points >> pair;) {
        std::size_t comma = pair.find(',');
        ysByX[std::stod(pair.substr(0, comma))].push_back(std::stod(pair.substr(comma + 1)));
    }
    // Level at zero, one upright stroke to 7 and back where the spike is, level to the end.
    double spikeX = 80 + 740.0 * static_cast<double>(spikeAt) / static_cast<double>(cycles - 1);
    ASSERT_EQ(ysByX.size(), 3u) << series[0]->attributes.at("points");
    auto spike = std::next(ysByX.begin());
    // The margin of 0.3 units is about 81 cycles, enough for rounding but not for a spike drawn
    // elsewhere.
    EXPECT_NEAR(spike->first, spikeX, 0.3);
    ASSERT_EQ(spike->second.size(), 3u);
    double zero = ysByX.begin()->second.front();
    EXPECT_EQ(spike->second.front(), zero);
    // In SVG y grows downwards, so a higher value has a smaller y.
    EXPECT_LT(spike->second[1], zero - 50) << "the spike reaches 7, far above 0";
    EXPECT_EQ(spike->second.back(), zero);
    EXPECT_EQ(ysByX.rbegin()->first, 820);
}

TEST(Summary, AFleetIsCountedWithItsFirstNames) {
    TemporaryDirectory dir;
    std::string config = readFile(examplePath("default-config.json"));
    // Seven copies of room1, each with its own variables and host points.
    std::size_t hostStart = config.find("\"hostVariables\": [") + 18;
    // The host list ends at the first "]" after its start, so its entries must hold no array of
    // their own. The instances end at the last "]" of the file, so they may hold arrays, but no
    // other array may follow them.
    std::size_t hostEnd = config.find("]", hostStart);
    std::size_t instancesStart = config.find("\"instances\": [") + 14;
    std::size_t instancesEnd = config.rfind("]");
    std::string hostVariables = config.substr(hostStart, hostEnd - hostStart);
    std::string instance = config.substr(instancesStart, instancesEnd - instancesStart);
    std::string allHost;
    std::string allInstances;
    for (int room = 1; room <= 7; ++room) {
        // The new name is as long as the old, five characters, as long as the room number has one
        // digit. Searching on from the next position keeps the loop from finding its own
        // replacement when the room is 1.
        auto renamed = [room](std::string text) {
            for (std::size_t at = text.find("room1"); at != std::string::npos;
                 at = text.find("room1", at + 1)) {
                text.replace(at, 5, "room" + std::to_string(room));
            }
            return text;
        };
        allHost += (room == 1 ? "" : ",") + renamed(hostVariables);
        allInstances += (room == 1 ? "" : ",") + renamed(instance);
    }
    // The new lists take the place of the old ones and the text between them is kept, which needs
    // the host variables to come before the instances in the file.
    config = config.substr(0, hostStart) + allHost + config.substr(hostEnd, instancesStart - hostEnd) +
             allInstances + config.substr(instancesEnd);
    writeFile(dir.file("config.json"), config);
    // Records a variable of the last copy, so the run also depends on the seventh instance being
    // there.
    writeFile(dir.file("scenario.json"), scenario(3, "\"room7.t.out\""));
    ProcessResult run =
        runSimulator({"--config", dir.file("config.json"), "--scenario", dir.file("scenario.json")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Five names are written out and the other 7 - 5 = 2 are counted. The summary is looked for on
    // standard error because the trace takes standard output in this run.
    EXPECT_NE(run.err.find("(7 instances: room1, room2, room3, room4, room5 and 2 more)\n"),
              std::string::npos)
        << run.err;
}

// Each way an output can fail, with what must hold after it.
TEST(Outputs, AWriteThatFailsExitsWithStatusOneAndLeavesNoTemporaryFile) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // "@" stands for the test's directory
        ProcessSetup::Stdout stdoutGoes;
        // The 100000 bytes of the one limited case are far below the 1,371,340 of the day's trace,
        // so writing fails partway. The cases with -1 fail for other reasons.
        long long fileSizeLimit;
        const char* message; // the end of standard error
        // Everything the directory must hold afterwards, in alphabetical order. It is not empty
        // only where the files were finished before the summary failed.
        std::vector<std::string> filesLeft;
    } cases[] = {
        {"default trace to a full disk",
         {},
         ProcessSetup::DEV_FULL,
         -1,
         "korvane-sim: cannot write standard output: write failed: No space left on device\n",
         {}},
        {"--csv - to a full disk",
         {"--csv", "-", "--plot", "@/p.svg"},
         ProcessSetup::DEV_FULL,
         -1,
         "korvane-sim: cannot write standard output: write failed: No space left on device\n",
         {}},
        {"trace to a closed standard output",
         {"--quiet"},
         ProcessSetup::CLOSED,
         -1,
         "korvane-sim: cannot write standard output: write failed: Bad file descriptor\n",
         {}},
        // The files are whole; the summary after them is what could not be written.
        {"summary to a full disk",
         {"--csv", "@/t.csv", "--plot", "@/p.svg"},
         ProcessSetup::DEV_FULL,
         -1,
         "korvane-sim: cannot write standard output: write failed: No space left on device\n",
         {"p.svg", "t.csv"}},
        {"summary to a closed standard output",
         {"--csv", "@/t.csv"},
         ProcessSetup::CLOSED,
         -1,
         "korvane-sim: cannot write standard output: write failed: Bad file descriptor\n",
         {"t.csv"}},
        {"--csv to a full device",
         {"--quiet", "--csv", "/dev/full", "--plot", "@/p.svg"},
         ProcessSetup::CAPTURED,
         -1,
         "korvane-sim: cannot write /dev/full: write failed: No space left on device\n",
         {}},
        {"file-size limit",
         {"--quiet", "--scenario", examplePath("day-scenario.json"), "--csv", "@/day.csv"},
         ProcessSetup::CAPTURED,
         100000,
         ": write failed: File too large\n",
         {}},
        {"directory that is a file",
         {"--csv", "@/t.csv", "--plot", "/dev/null/p.svg"},
         ProcessSetup::CAPTURED,
         -1,
         "korvane-sim: cannot write /dev/null/p.svg: cannot create a temporary file: Not a directory\n",
         {}},
        {"directory given as the output",
         {"--csv", "@"},
         ProcessSetup::CAPTURED,
         -1,
         ": cannot open: Is a directory\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        ProcessSetup setup;
        for (const std::string& argument : c.arguments) {
            // "@/t.csv" becomes a file in the directory and "@" alone becomes the directory
            // itself. Each case gets a fresh directory, so what one leaves behind cannot reach the
            // next.
            setup.arguments.push_back(argument[0] == '@' ? dir.path() + argument.substr(1) : argument);
        }
        setup.stdoutGoes = c.stdoutGoes;
        setup.fileSizeLimit = c.fileSizeLimit;
        ProcessResult run = runSimulatorWith(setup);
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        std::string message = c.message;
        // Checked before the subtraction below, which is unsigned and would wrap if standard error
        // were shorter than the message.
        ASSERT_GE(run.err.size(), message.size()) << run.err;
        // Only the end is compared, since some messages begin with a path in the temporary
        // directory that changes from run to run.
        EXPECT_EQ(run.err.substr(run.err.size() - message.size()), message) << run.err;
        // One line in all: the failure is reported once, and no summary appears beside it, even in
        // the cases without --quiet.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(dir.entries(), c.filesLeft);
        if (std::find(c.filesLeft.begin(), c.filesLeft.end(), "t.csv") != c.filesLeft.end()) {
            EXPECT_EQ(readFile(dir.file("t.csv")), defaultTrace());
        }
    }
}

TEST(Outputs, ASignalWhileWritingRemovesTheTemporaryFiles) {
    TemporaryDirectory dir;
    // Ten million cycles make the run long enough that it is still writing when the signal
    // arrives.
    writeFile(dir.file("long.json"), scenario(10000000, "\"room1.t.out\""));
    // An older file under the output's name shows whether the target is left alone until the new
    // trace is complete. A trace written in place would have destroyed this text.
    writeFile(dir.file("t.csv"), "previous trace");
    // The directory is shared by all rounds, so a file left by one signal would also fail the
    // rounds after it.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ProcessSetup setup;
        setup.arguments = {"--quiet",         "--scenario", dir.file("long.json"), "--csv",
                           dir.file("t.csv"), "--plot",     dir.file("p.svg")};
        setup.signalWhileStaging = signal;
        setup.watchedDirectory = dir.path();
        ProcessResult run = runSimulatorWith(setup);
        // The process must end by the signal itself, not by an exit status of its own, so that
        // whoever started it can see the cause.
        EXPECT_EQ(run.signal, signal) << run.err;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"long.json", "t.csv"}));
        EXPECT_EQ(readFile(dir.file("t.csv")), "previous trace");
    }
    // A reader that goes away ends the run as SIGPIPE does, and takes the staged plot with it.
    ProcessSetup setup;
    // The trace goes to standard output and the plot to a file, so the broken pipe strikes while
    // there is still a plot to clean up.
    setup.arguments = {"--quiet", "--scenario", dir.file("long.json"), "--csv",
                       "-",       "--plot",     dir.file("p.svg")};
    setup.stdoutGoes = ProcessSetup::PIPE_WITHOUT_READER;
    ProcessResult run = runSimulatorWith(setup);
    EXPECT_EQ(run.signal, SIGPIPE) << run.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"long.json", "t.csv"}));
}

TEST(Outputs, LinksAreWrittenThroughAndDevicesAreNeverReplaced) {
    TemporaryDirectory dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    writeFile(dir.file("real/old.csv"), "previous trace");
    // The relative targets are resolved from the directory that holds the link, so they lead into
    // "real" wherever the simulator is started.
    ASSERT_EQ(::symlink("real/old.csv", dir.file("to-file").c_str()), 0);
    // The target does not exist yet, so the run has to create real/new.csv through the link and
    // not put a file in the link's place.
    ASSERT_EQ(::symlink("real/new.csv", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("to-null").c_str()), 0);
    for (const char* link : {"to-file", "dangling", "to-null"}) {
        SCOPED_TRACE(link);
        ProcessResult run = runSimulator({"--quiet", "--csv", dir.file(link)}, dir.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        struct stat info;
        // lstat looks at the link itself. stat would follow it and could not show that the link
        // had been replaced by a regular file.
        ASSERT_EQ(::lstat(dir.file(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    }
    EXPECT_EQ(readFile(dir.file("real/old.csv")), defaultTrace());
    EXPECT_EQ(readFile(dir.file("real/new.csv")), defaultTrace());
    struct stat null;
    // Renaming a finished file over the device would leave a regular file here, so it must still
    // be a character device.
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    EXPECT_TRUE(temporaryFiles(dir).empty());

    // A path that is standard output writes to it, whatever it is (here the test's capture file).
    ProcessResult toStdout = runSimulator({"--quiet", "--csv", "/dev/stdout"}, dir.path());
    EXPECT_EQ(toStdout.exitStatus, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, defaultTrace());
    // "-" and "/dev/stdout" are two spellings of one output, and a trace and a plot cannot share
    // it. Status 2 marks this as a refused command line, not a failed write.
    ProcessResult twice = runSimulator({"--csv", "-", "--plot", "/dev/stdout"}, dir.path());
    EXPECT_EQ(twice.exitStatus, 2);
    EXPECT_EQ(twice.err, "korvane-sim: --csv and --plot name the same file -\n");
    // The link leads to real/old.csv, so these two different paths also name one file and must be
    // refused the same way.
    ProcessResult linked = runSimulator({"--csv", dir.file("to-file"), "--plot", dir.file("real/old.csv")});
    EXPECT_EQ(linked.exitStatus, 2);
}
