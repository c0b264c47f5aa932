/*
 * Turns one case's result into text for the terminal and into a JUnit test case. countsText()
 * words the tallies, and both resultLine() and junitCase() take them from it, so the two reports
 * agree. The terminal lines pass paths, errors, failures and notes through terminalText(), while
 * the JUnit case gets them as they are.
 */
#include "simulator/commands/TestReport.h"

#include <cstdio>
#include <filesystem>

#include "simulator/report/Plural.h"
#include "simulator/report/TerminalText.h"

namespace korvanesim {

namespace fs = std::filesystem;

// The failures list holds failed expectations and diverging variables together, so the former are
// found by subtraction: 3 failures with 2 diverging leave 1 failed expectation. This needs
// diverging to be no larger than the list, which decode() checks.
std::string countsText(const CaseResult& r) {
    // Expectations and recorded variables are counted apart: a scenario may have either.
    const std::size_t failedExpectations = r.failures.size() - r.diverging;
    std::vector<std::string> counts;
    // A case with neither kind still gets an expectations count, so the text is not left empty.
    if (r.compared == 0 || r.expectations != 0) {
        counts.push_back(failedExpectations == 0
                             ? plural(r.expectations, "expectation", "expectations")
                             : std::to_string(failedExpectations) + " of " +
                                   plural(r.expectations, "expectation", "expectations") + " failed");
    }
    if (r.compared != 0) {
        counts.push_back(r.diverging == 0 ? plural(r.compared, "recorded variable", "recorded variables")
                                          : std::to_string(r.diverging) + " of " +
                                                plural(r.compared, "recorded variable diverges",
                                                       "recorded variables diverge"));
    }
    std::string text;
    for (const std::string& count : counts) {
        text += (text.empty() ? "" : ", ") + count;
    }
    return text;
}

std::string resultLine(const CaseResult& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", r.seconds);
    const std::string path = terminalText(r.path);
    std::string notes;
    for (const std::string& note : r.notes) {
        notes += "      " + terminalText(note) + "\n";
    }
    // An error outranks failures and leaves out the counts, the time and the notes.
    if (!r.error.empty()) {
        return "ERROR " + path + "\n      " + terminalText(r.error) + "\n";
    }
    const std::string countText = countsText(r) + ", ";
    if (!r.failures.empty()) {
        std::string out = "FAIL  " + path + " (" + countText + seconds + ")\n";
        for (const std::string& failure : r.failures) {
            out += "      " + terminalText(failure) + "\n";
        }
        return out + notes;
    }
    return "PASS  " + path + " (" + countText + seconds + ")\n" + notes;
}

// For "runs/heat.scenario.json" the class is "runs" and the name "heat.scenario", since stem()
// drops just the last extension. A bare file name gets the class ".".
JunitTestCase junitCase(const CaseResult& r) {
    fs::path path(r.path);
    std::string folder = path.parent_path().string();
    JunitTestCase c;
    c.classname = folder.empty() ? "." : folder;
    c.name = path.stem().string();
    c.seconds = r.seconds;
    // Both kinds are added because the failures list covers both.
    c.assertions = r.expectations + r.compared;
    c.failures = r.failures;
    c.failureCounts = countsText(r);
    c.error = r.error;
    c.systemOut = r.summary;
    return c;
}

} // namespace korvanesim
