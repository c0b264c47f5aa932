// --version names korvane-sim's version and the plug-in's, loading the
// library to ask it, and says why when it cannot. Each file's build-id and
// commit are held to what readelf finds in that file.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"
#include "tests/support/TargetCommand.h"

using namespace simtest;

namespace {

// Collects what the command writes to standard output. The exit status from pclose is dropped and
// a popen that fails gives an empty string, so a caller notices trouble only because the text
// differs from what it expected. A caller that wants error text too adds 2>&1 to the command
// itself.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    // The block is appended by its length n, so a short last block adds no stale bytes and a NUL
    // in the output is kept.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    return out;
}

// "build-id X, commit Y" from the file's notes as readelf shows them.
std::string buildOf(const std::string& file) {
    std::istringstream notes(commandOutput(std::string(KORVANE_READELF) + " -n '" + file + "'"));
    std::string buildId, commit, line;
    // readelf prints a note's owner and its data on separate lines, so this flag carries the match
    // of the owner line to the next line that holds description data.
    bool commitNext = false;
    std::smatch match;
    while (std::getline(notes, line)) {
        if (std::regex_search(line, match, std::regex("Build ID: ([0-9a-f]+)"))) {
            buildId = match[1];
        } else if (std::regex_search(line, std::regex("^\\s*Korvane\\s"))) {
            commitNext = true;
        } else if (commitNext && std::regex_search(line, match, std::regex("description data: ([0-9a-f ]+)"))) {
            std::istringstream bytes(match[1].str());
            // The data is a row of two-digit hex bytes, decoded up to the terminating zero: "61 62
            // 00" becomes "ab".
            for (std::string byte; bytes >> byte && byte != "00";) {
                commit += static_cast<char>(std::stoi(byte, nullptr, 16));
            }
            commitNext = false;
        }
    }
    // Without a commit note the text ends after the build-id. If readelf printed nothing, the
    // build-id is blank.
    return "build-id " + buildId + (commit.empty() ? "" : ", commit " + commit);
}

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    // A path that realpath cannot resolve comes back as it was given. The result is a string of
    // its own, so nothing points into the local buffer after the return.
    return ::realpath(path.c_str(), buffer) ? buffer : path;
}

} // namespace

TEST(Version, NamesTheSimulatorAndTheLibraryItLoads) {
    const std::string library = resolved(libraryPath());
    // Checked before the runs because the expected output below is built with buildOf as well, and
    // a blank build-id there would make the comparison say little.
    ASSERT_TRUE(std::regex_search(buildOf(library), std::regex("^build-id [0-9a-f]{40}")))
        << "the plug-in was linked without a build-id: " << buildOf(library);
    // Once with the default library and once with the same one named: both runs must report the
    // same resolved path.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"},
          std::vector<std::string>{"--version", "--library", libraryPath()}}) {
        ProcessResult run = runSimulator(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, std::string("korvane-sim ") + KORVANE_VERSION + " (" + buildOf(KORVANE_SIM_EXECUTABLE) +
                               ")\nlibrary " + library + ": Korvane " + KORVANE_VERSION + ", zobase 1.0.0 (" +
                               buildOf(library) + ")\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(Version, TellsTwoBuildsOfOneVersionApart) {
    ProcessResult built = runSimulator({"--version", "--library", libraryPath()});
    ProcessResult changed = runSimulator({"--version", "--library", KORVANE_CHANGED_LIBRARY_FILE});
    // Group 1 holds the two version numbers, group 2 the build-id. The matches point into
    // built.out and changed.out, so both results must stay alive until the last comparison.
    std::regex line("\nlibrary [^:]*: (Korvane [^ ]+, zobase [^ ]+) \\((build-id [0-9a-f]{40})");
    std::smatch one, two;
    ASSERT_TRUE(std::regex_search(built.out, one, line)) << built.out;
    ASSERT_TRUE(std::regex_search(changed.out, two, line)) << changed.out;
    EXPECT_EQ(one[1], two[1]);
    EXPECT_NE(one[2], two[2]);
}

TEST(Version, TheCommitNamedIsOneOfTheSourceTree) {
    ProcessResult run = runSimulator({"--version"});
    std::smatch commit;
    // The "-dirty" mark stands outside the first group, so commit[1] is the bare hash that git can
    // look up.
    if (!std::regex_search(run.out, commit, std::regex(", commit ([0-9a-f]+)(-dirty)?\\)\n"))) {
        GTEST_SKIP() << "the build names no commit (the sources are not a git checkout): " << run.out;
    }
    // cat-file -t prints the type of the object, so a hash that names a tree or a blob fails as
    // well as an unknown one.
    EXPECT_EQ(commandOutput("git -C '" KORVANE_EXAMPLES_DIR "/..' cat-file -t " + commit[1].str() + " 2>&1"),
              "commit\n");
}

#ifdef KORVANE_GATEWAY_EXECUTABLE
TEST(Version, TheGatewayNamesItsBuildAsTheSimulatorDoes) {
    const std::string library = resolved(libraryPath());
    std::string gateway;
    // The command that starts the gateway may have several words; quoting each keeps it one shell
    // word.
    for (const std::string& word : korvanetest::targetCommand(KORVANE_GATEWAY_EXECUTABLE)) {
        gateway += "'" + word + "' ";
    }
    EXPECT_EQ(commandOutput(gateway + "--version --library '" + library + "'"),
              std::string("korvane-gateway ") + KORVANE_VERSION + " (" + buildOf(KORVANE_GATEWAY_EXECUTABLE) +
                  ")\nlibrary " + library + ": Korvane " + KORVANE_VERSION + ", zobase 1.0.0 (" + buildOf(library) +
                  ")\n");
}
#endif

TEST(Version, SaysWhyTheLibraryDidNotLoad) {
    TemporaryDirectory dir;
    writeFile(dir.file("libKorvane.so"), "not a library");
    ProcessResult run = runSimulator({"--version", "--library", dir.file("libKorvane.so")});
    // A library that does not load is part of the report, not a failure of --version, so the exit
    // status stays 0.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("^korvane-sim ") + KORVANE_VERSION +
                                                      " \\(build-id [0-9a-f]{40}[^)]*\\)\nlibrary not loaded: ")))
        << run.out;
    // The reason's wording is left open, but it has to name the file that was tried.
    EXPECT_NE(run.out.find(dir.file("libKorvane.so")), std::string::npos) << run.out;
}
