/*
 * Runs TrendRecorder on real files and reads them back: the CSV text, the move to FILE.1 past a
 * size limit, the setting aside of an earlier run, and what remains after a failed rename, a kill
 * or a full disk. writeRow drives one cycle in the order beginCycle, set, endCycle, and flawOf
 * describes the first fault it finds in a file. The kill and full-disk tests record in a forked
 * child, which can be killed or given a mount of its own while the parent judges the outcome.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "SimulatorProcess.h"
#include "gateway/Log.h"
#include "gateway/TrendRecorder.h"
#include "hostkit/InputError.h"

namespace {

// Gives the names sorted, as readdir promises no order; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> namesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// count includes the leading seq column, so 3 gives seq, v1, v2.
std::vector<std::string> columnsNamed(std::size_t count) {
    std::vector<std::string> columns{"seq"};
    for (std::size_t i = 1; i < count; ++i) {
        columns.push_back("v" + std::to_string(i));
    }
    return columns;
}

// Does no CSV quoting, so it suits names without commas or quotes, such as those of columnsNamed.
std::string headerOf(const std::vector<std::string>& columns) {
    std::string header = "time,clock_s";
    for (const std::string& column : columns) {
        header += "," + column;
    }
    return header;
}

// One cycle whose row is long: every cell filled.
bool writeRow(korvanegw::TrendRecorder& recorder, std::size_t columns, long long seq) {
    // The first argument is a clock in nanoseconds, the second a Unix time in milliseconds; each
    // seq moves both on by 1 ms.
    recorder.beginCycle(1000000000LL + seq * 1000000LL, 1766620800000LL + seq);
    recorder.set(0, std::to_string(seq));
    for (std::size_t c = 1; c < columns; ++c) {
        // The number always has seven digits (1000000 to 1000999), so rows are nearly equal in
        // length and the sizes the tests rely on can be worked out.
        recorder.set(c, std::to_string(seq % 1000 + 1000000));
    }
    return recorder.endCycle();
}

// What is wrong with a record file: it must be the header, then whole rows
// of as many cells, their seq consecutive when asked (one run, no row lost
// between two written). Empty when it is whole.
std::string flawOf(const std::string& path, const std::vector<std::string>& columns, bool consecutive) {
    const std::string text = simtest::readFile(path);
    // An empty text passes, so a file that has not even its header yet is no flaw.
    if (text.empty()) {
        return "";
    }
    // Must be checked before splitting into lines: getline returns an unfinished last row just
    // like a whole one.
    if (text.back() != '\n') {
        return path + ": ends in a row in part";
    }
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (line != headerOf(columns)) {
        return path + ": the first line is not the header: " + line.substr(0, 80);
    }
    long long number = 1;
    long long previous = -1;
    while (std::getline(lines, line)) {
        ++number;
        // Cells are commas plus one, which holds because no cell here is quoted; the two extra
        // cells are time and clock_s.
        const std::size_t cells = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
        if (cells != columns.size() + 2) {
            return path + ":" + std::to_string(number) + ": " + std::to_string(cells) + " cells";
        }
        // Finds the start of the third cell, seq. In "t,1.5,42,9" the second comma is at 5, so the
        // cell starts at 6 and ends before the comma at 8: "42".
        const std::size_t afterClock = line.find(',', line.find(',') + 1) + 1;
        const long long seq = std::stoll(line.substr(afterClock, line.find(',', afterClock) - afterClock));
        // The first row of a file may have any seq, since a file begun by a rotation starts in the
        // middle of a run.
        if (consecutive && previous >= 0 && seq != previous + 1) {
            return path + ":" + std::to_string(number) + ": seq " + std::to_string(seq) + " after " +
                   std::to_string(previous);
        }
        previous = seq;
    }
    return "";
}

TEST(TrendRecorder, RowsAreAppendedAndTheFileMovesAsidePastItsLimit) {
    simtest::TemporaryDirectory directory;
    const std::string path = directory.file("record.csv");
    {
        // The header is 21 bytes and the first two rows 41 and 40. The file holds 62 bytes before
        // the second row, which is still appended and makes 102; the third row then finds the
        // limit passed.
        korvanegw::TrendRecorder recorder(path, {"a", "b,c"}, 100);
        recorder.beginCycle(2000000001LL, 1766620800123LL);
        recorder.set(1, "-5");
        ASSERT_TRUE(recorder.endCycle());
        recorder.beginCycle(2500000000LL, 1766620800623LL);
        // Column 1 is not set in this cycle and must come out empty: the -5 of the cycle before
        // does not carry over.
        recorder.set(0, "1");
        ASSERT_TRUE(recorder.endCycle());
        EXPECT_EQ(
            "time,clock_s,a,\"b,c\"\n2025-12-25T00:00:00.123Z,2.000000001,,-5\n"
            "2025-12-25T00:00:00.623Z,2.500000000,1,\n",
            simtest::readFile(path));
        recorder.beginCycle(3000000000LL, 1766620801123LL);
        recorder.set(0, "7");
        ASSERT_TRUE(recorder.endCycle()); // past 100 bytes before this row: it starts a new file
        EXPECT_EQ(0, recorder.failedRotations());
    }
    EXPECT_EQ(
        "time,clock_s,a,\"b,c\"\n2025-12-25T00:00:00.123Z,2.000000001,,-5\n"
        "2025-12-25T00:00:00.623Z,2.500000000,1,\n",
        simtest::readFile(path + ".1"));
    EXPECT_EQ("time,clock_s,a,\"b,c\"\n2025-12-25T00:00:01.123Z,3.000000000,7,\n", simtest::readFile(path));
    struct stat status {};
    ASSERT_EQ(0, ::stat(path.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777u); // the record is its owner's only
}

TEST(TrendRecorder, EachRunHasAFileOfItsOwnAndNeverAppendsUnderAnotherHeader) {
    simtest::TemporaryDirectory directory;
    const std::string path = directory.file("record.csv");
    const std::string earlier = "time,clock_s,a,b\n2026-01-01T00:00:00.000Z,1.000000000,1,2\n";
    const std::string earlierRotated = "time,clock_s,a,b\n2026-01-01T00:00:00.000Z,0.500000000,1,\n";
    // The earlier run was killed in the middle of a row.
    simtest::writeFile(path, earlier + "2026-01-01T00:00:01.000Z,2.0000");
    // The earlier run has a rotated file too, which must move along with its record and not be
    // left as the new run's FILE.1.
    simtest::writeFile(path + ".1", earlierRotated);
    std::string setAside;
    {
        korvanegw::TrendRecorder recorder(path, {"a"}, 1000);
        // The constructor has done the setting aside by now; earlierRun gives the name the old
        // record moved to.
        setAside = recorder.earlierRun();
        recorder.beginCycle(5000000000LL, 1766620800000LL);
        recorder.set(0, "3");
        ASSERT_TRUE(recorder.endCycle());
    }
    // rfind from position 0 is a prefix test: the new name must begin with the record's own path
    // and a dot.
    ASSERT_EQ(0u, setAside.rfind(path + ".", 0)) << setAside;
    EXPECT_EQ(earlier, simtest::readFile(setAside)); // its torn row cut off
    EXPECT_EQ(earlierRotated, simtest::readFile(setAside + ".1"));
    EXPECT_FALSE(simtest::fileExists(path + ".1"));
    EXPECT_EQ("time,clock_s,a\n2025-12-25T00:00:00.000Z,5.000000000,3\n", simtest::readFile(path));
    // The new record and the two files set aside, with no temporary file left over.
    EXPECT_EQ(3u, namesInFolder(directory.path()).size());

    // A header alone, of the same columns, holds no run: the next run's rows follow it.
    simtest::writeFile(path, "time,clock_s,a\n");
    {
        korvanegw::TrendRecorder recorder(path, {"a"}, 1000);
        EXPECT_EQ("", recorder.earlierRun());
        recorder.beginCycle(6000000000LL, 1766620800000LL);
        // A cycle in which nothing was set still writes its row, with the cell empty.
        ASSERT_TRUE(recorder.endCycle());
    }
    EXPECT_EQ("time,clock_s,a\n2025-12-25T00:00:00.000Z,6.000000000,\n", simtest::readFile(path));
}

TEST(TrendRecorder, ANameThatIsNotARegularFileIsRefused) {
    simtest::TemporaryDirectory directory;
    const std::string target = directory.file("target.csv");
    simtest::writeFile(target, "kept\n");
    // Two links are tried, one to a regular file and one to a device, since neither may be
    // followed; the target's content is checked at the end.
    ASSERT_EQ(0, ::symlink(target.c_str(), directory.file("link.csv").c_str()));
    ASSERT_EQ(0, ::symlink("/dev/null", directory.file("null-link.csv").c_str()));
    ASSERT_EQ(0, ::mkfifo(directory.file("fifo.csv").c_str(), 0600));
    ASSERT_EQ(0, ::mkdir(directory.file("folder.csv").c_str(), 0700));
    const struct {
        std::string path;
        std::string kind;
    } cases[] = {
        {directory.file("link.csv"), "a symbolic link"},
        {directory.file("null-link.csv"), "a symbolic link"},
        {directory.file("fifo.csv"), "a FIFO"}, // refused at once, never waiting for a reader
        {directory.file("folder.csv"), "a folder"},
        {"/dev/null", "a device"},
    };
    for (const auto& each : cases) {
        try {
            korvanegw::TrendRecorder recorder(each.path, {"a"}, 1000);
            // Reached only if the constructor did not throw, which is the failure; any exception
            // other than an OutputError is not caught here and fails the test as well.
            ADD_FAILURE() << each.path << " was taken as the record";
        } catch (const korvanekit::OutputError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(each.path + ": ")) << error.what();
            EXPECT_NE(std::string::npos, std::string(error.what()).find(each.kind)) << error.what();
        }
    }
    EXPECT_EQ("kept\n", simtest::readFile(target));
    struct stat status {};
    // Uses lstat to look at the name itself: the FIFO must still be there, not replaced by a
    // regular file.
    ASSERT_EQ(0, ::lstat(directory.file("fifo.csv").c_str(), &status));
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(TrendRecorder, AFailedRotationKeepsAppendingAndSaysSoOnce) {
    simtest::TemporaryDirectory directory;
    const std::string path = directory.file("record.csv");
    ASSERT_EQ(0, ::mkdir((path + ".1").c_str(), 0700)); // the rename cannot replace a folder
    const std::vector<std::string> columns = columnsNamed(3);
    korvanegw::Log log;
    testing::internal::CaptureStderr();
    {
        korvanegw::TrendRecorder recorder(path, columns, 100, &log);
        for (long long seq = 0; seq < 6; ++seq) {
            ASSERT_TRUE(writeRow(recorder, columns.size(), seq));
        }
        // The header is 23 bytes and a row 55, so the file holds 78 bytes after one row and 133
        // after two. Rows three to six each find the limit passed and try the rename: four
        // failures.
        EXPECT_EQ(4, recorder.failedRotations()); // tried before each row past the limit
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", flawOf(path, columns, true));
    const std::string record = simtest::readFile(path);
    // The header and all six rows, so no row was lost to the failed renames.
    EXPECT_EQ(7, std::count(record.begin(), record.end(), '\n'));
    // Four failed renames leave a single line in the log.
    EXPECT_EQ(1, std::count(logged.begin(), logged.end(), '\n')) << logged;
    EXPECT_NE(std::string::npos, logged.find("cannot move the record " + path + " to " + path + ".1"))
        << logged;
}

// Killed at random points while it writes rows over 4 KiB, and started again
// each time: every file holds the header and whole rows of one run, none
// lost between two that were written.
TEST(TrendRecorder, AKillAtAnyPointLeavesWholeRowsOfOneRunAFile) {
    simtest::TemporaryDirectory directory;
    const std::string path = directory.file("record.csv");
    const std::vector<std::string> columns = columnsNamed(800);
    // The seed is printed with a failure so that the same delays can be tried again.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(100, 10000);
    for (int run = 0; run < 40; ++run) {
        // The kill waits for the first row: a slow start (under an emulator)
        // would otherwise be killed before it writes anything.
        int ready[2];
        ASSERT_EQ(0, ::pipe(ready));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            try {
                // A row is about 6.4 KB, so 512 KiB hold some 80 rows. A child that gets far
                // enough through its 150 rows rotates once, so kills can fall before, around and
                // after the rotation.
                korvanegw::TrendRecorder recorder(path, columns, 512 * 1024);
                for (long long i = 0; i < 150; ++i) {
                    // Runs are 100000 apart in seq, so rows of two runs in one file would show as
                    // a gap in flawOf.
                    writeRow(recorder, columns.size(), run * 100000LL + i);
                    if (i == 0) {
                        const char byte = 1;
                        (void)!::write(ready[1], &byte, 1);
                    }
                }
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        // The parent closed its own write end first; were it open, a child that died early would
        // leave the read below waiting for good.
        char byte = 0;
        (void)!::read(ready[0], &byte, 1); // or end of file, when the child ends first
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        // A child that was killed and one that finished first are both fine; only code 3, an
        // exception in the child, fails the run.
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "run " << run << " could not start";
    }
    { korvanegw::TrendRecorder last(path, columns, 512 * 1024); } // sets the last killed run aside
    const std::vector<std::string> names = namesInFolder(directory.path());
    EXPECT_LE(2u, names.size());
    for (const std::string& name : names) {
        EXPECT_EQ("", flawOf(directory.file(name), columns, true)) << "seed " << seed;
    }
}

// A full disk, on a small tmpfs of a mount namespace of its own (root only),
// then room again: the rows that could not be written leave nothing behind,
// they do not count toward the limit, and FILE.1 is never replaced by a stub.
TEST(TrendRecorder, AFullDiskLosesTheRowsItRefusedAndNothingElse) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    simtest::TemporaryDirectory directory;
    // Expectations made in the child would not reach the parent's test result, so the child sends
    // its findings as text through this pipe.
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // Ends the child: code 0 for no flaw, 1 for a flaw or an error, 77 for a mount that could
        // not be made, which the parent turns into a skip.
        auto finish = [&](int code, const std::string& text) {
            if (!text.empty() && ::write(report[1], text.data(), text.size()) < 0) {
                code = 1;
            }
            ::_exit(code);
        };
        // The mounts are made private first, so that the tmpfs does not spread to the host's
        // namespace; it goes away with the child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", directory.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            finish(77, std::string("cannot mount a tmpfs: ") + std::strerror(errno));
        }
        const std::string path = directory.file("record.csv");
        const std::string filler = directory.file("filler");
        const std::vector<std::string> columns = columnsNamed(100);
        // Takes 40 of the 64 KiB, so the record and its FILE.1, about 16 KiB each when full, do
        // not fit together until the filler is removed.
        simtest::writeFile(filler, std::string(40 * 1024, 'x'));
        int refused = 0;
        int writtenAfter = 0;
        std::string flaws;
        // Held after every cycle: the files are whole, FILE.1 never a stub.
        auto check = [&](long long seq) {
            for (const std::string& name : {path, path + ".1"}) {
                // Gaps in seq are allowed here, as each refused row leaves one.
                std::string flaw = flawOf(name, columns, false);
                flaws += flaw.empty() ? "" : "after row " + std::to_string(seq) + ": " + flaw + "\n";
            }
            struct stat status {};
            // FILE.1 may be missing, but once there it must have reached the limit, because the
            // record is moved only when past it.
            if (::stat((path + ".1").c_str(), &status) == 0 && status.st_size < 16 * 1024) {
                flaws += "after row " + std::to_string(seq) + ": " + path + ".1 is a stub of " +
                         std::to_string(status.st_size) + " bytes\n";
            }
        };
        try {
            korvanegw::TrendRecorder recorder(path, columns, 16 * 1024);
            // Stops at the first flaw, or once 40 rows were written after room came back; 400
            // cycles is the upper bound.
            for (long long seq = 0; seq < 400 && writtenAfter < 40 && flaws.empty(); ++seq) {
                const bool written = writeRow(recorder, columns.size(), seq);
                // The count passes 30 once, so the filler is removed a single time, after the
                // recorder has met a full disk for 30 rows.
                if (!written && ++refused == 30) {
                    ::unlink(filler.c_str());
                }
                // Adds 1 only for a row written after the filler went.
                writtenAfter += written && refused >= 30;
                check(seq);
            }
        } catch (const std::exception& error) {
            finish(1, error.what());
        }
        // If the disk never filled or never had room again, the checks above proved nothing, so
        // this counts as a failure.
        if (flaws.empty() && (refused < 30 || writtenAfter < 40)) {
            flaws += "the disk did not fill and empty: " + std::to_string(refused) + " refused, " +
                     std::to_string(writtenAfter) + " written after\n";
        }
        finish(flaws.empty() ? 0 : 1, flaws);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    // Reads to the end of file before waiting for the child: with the order reversed, a long
    // report could fill the pipe and block the child while the parent waits for it.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << text;
    }
    EXPECT_EQ(0, WEXITSTATUS(status)) << text;
}

} // namespace
