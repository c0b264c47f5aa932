/*
 * Turns one finished result into the text for the terminal and into the record for the JUnit
 * report. Both read the same result and change nothing in it.
 */
#include "simulator/commands/TestReport.h"

#include <cstdio>
#include <filesystem>

#include "simulator/report/Plural.h"
#include "simulator/report/TerminalText.h"

namespace korvanesim {

namespace fs = std::filesystem;

std::string resultLine(const CaseResult& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", r.seconds);
    const std::string path = terminalText(r.path);
    std::string notes;
    for (const std::string& note : r.notes) {
        notes += "      " + terminalText(note) + "\n";
    }
    // An error outranks failures and leaves the notes out; a pass is what remains when there is
    // neither. Two failures of five expectations in 1.5 s give "2 of 5" and "1.500 s".
    if (!r.error.empty()) {
        return "ERROR " + path + "\n      " + terminalText(r.error) + "\n";
    }
    if (!r.failures.empty()) {
        std::string out = "FAIL  " + path + " (" + std::to_string(r.failures.size()) + " of " +
                          plural(r.expectations, "expectation", "expectations") + " failed, " + seconds +
                          ")\n";
        for (const std::string& failure : r.failures) {
            out += "      " + terminalText(failure) + "\n";
        }
        return out + notes;
    }
    return "PASS  " + path + " (" + plural(r.expectations, "expectation", "expectations") + ", " + seconds +
           ")\n" + notes;
}

JunitTestCase junitCase(const CaseResult& r) {
    fs::path path(r.path);
    std::string folder = path.parent_path().string();
    JunitTestCase c;
    c.classname = folder.empty() ? "." : folder;
    // Only the last extension goes: "a/b.scenario.json" gives the class "a" and the name
    // "b.scenario", and a file without a folder gets the class ".".
    c.name = path.stem().string();
    c.seconds = r.seconds;
    c.assertions = r.expectations;
    c.failures = r.failures;
    c.error = r.error;
    c.systemOut = r.summary;
    return c;
}

} // namespace korvanesim
