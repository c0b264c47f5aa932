// --version names korvane-sim's version and the plug-in's, loading the
// library to ask it, and says why when it cannot.
#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"

using namespace simtest;

// The exit status must be 0 and stderr empty in both runs. The expected line carries the path that
// realpath gives, with links and relative parts resolved, so the default lookup and --library must
// report the same file.
TEST(Version, NamesTheSimulatorAndTheLibraryItLoads) {
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(libraryPath().c_str(), resolved), nullptr);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"},
          std::vector<std::string>{"--version", "--library", libraryPath()}}) {
        ProcessResult run = runSimulator(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, std::string("korvane-sim ") + KORVANE_VERSION + "\nlibrary " + resolved +
                               ": Korvane " + KORVANE_VERSION + ", zobase 1.0.0\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(Version, SaysWhyTheLibraryDidNotLoad) {
    TemporaryDirectory dir;
    writeFile(dir.file("libKorvane.so"), "not a library");
    ProcessResult run = runSimulator({"--version", "--library", dir.file("libKorvane.so")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // A find from the end limited to position 0 is a test for a prefix. What follows is the reason
    // for the failure, of which only the library's path is checked below.
    EXPECT_EQ(run.out.rfind(std::string("korvane-sim ") + KORVANE_VERSION + "\nlibrary not loaded: ", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find(dir.file("libKorvane.so")), std::string::npos) << run.out;
}
