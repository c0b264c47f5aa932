#ifndef KORVANE_TESTS_SUPPORT_TARGET_COMMAND_H
#define KORVANE_TESTS_SUPPORT_TARGET_COMMAND_H

#include <sstream>
#include <string>
#include <vector>

namespace korvanetest {

// The words that start a program of this build: in a cross build the target's
// emulator comes first (KORVANE_TARGET_EMULATOR, set by the build for every
// test that links korvane_test_launcher), so that a test starts the built
// korvane-sim or korvane-gateway on the target's instruction set.
inline std::vector<std::string> targetCommand(const std::string& executable) {
    std::vector<std::string> words;
#ifdef KORVANE_TARGET_EMULATOR
    std::istringstream emulator(KORVANE_TARGET_EMULATOR);
    for (std::string word; emulator >> word;) {
        words.push_back(word);
    }
#endif
    words.push_back(executable);
    return words;
}

} // namespace korvanetest

#endif
