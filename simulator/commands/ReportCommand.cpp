/*
 * Merges several JUnit reports into one, sorted by class name and then name, and prints a line of
 * totals. All inputs are read and checked for repeated cases before the output is opened, so a bad
 * input throws without touching it.
 */
#include "simulator/commands/ReportCommand.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "hostkit/InputError.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/JunitReader.h"
#include "simulator/report/JunitReport.h"
#include "simulator/report/OutputStream.h"
#include "simulator/report/Plural.h"

namespace korvanesim {

int runReportMerge(const std::vector<std::string>& inputs, const std::string& output) {
    std::vector<JunitTestCase> cases;
    // Shared by all inputs, so a case is refused wherever its first copy was; the message names
    // the file being read when the second turned up.
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            throw korvanekit::InputError(input + ": cannot open the file");
        }
        std::ostringstream text;
        text << in.rdbuf();
        for (const JunitTestCase& c : readJunit(text.str(), input)) {
            if (!seen.insert(c.classname + "/" + c.name).second) {
                throw korvanekit::InputError(input + ": " + c.classname + "/" + c.name +
                                             " is in another report too: a scenario ran twice");
            }
            cases.push_back(c);
        }
    }
    // A single run lists its scenarios in path order.
    std::stable_sort(cases.begin(), cases.end(), [](const JunitTestCase& a, const JunitTestCase& b) {
        // Names compare character by character, not by number: "b10" comes before "b9".
        return a.classname != b.classname ? a.classname < b.classname : a.name < b.name;
    });
    std::size_t failed = 0, errors = 0;
    for (const JunitTestCase& c : cases) {
        // A case with both an error and failures counts as an error only, so the groups never
        // overlap: 10 cases with 1 error and 2 failed leave 7 passed.
        errors += !c.error.empty();
        failed += c.error.empty() && !c.failures.empty();
    }
    AtomicFileWriter files;
    files.open(output).write(formatJunit("korvane-sim test", 0, cases));
    files.commit();
    OutputStream out(1, "standard output");
    out.write("merged " + plural(inputs.size(), "report", "reports") + " into " + output + ": " +
              std::to_string(cases.size() - failed - errors) + " passed, " + std::to_string(failed) + " failed" +
              (errors == 0 ? "" : ", " + plural(errors, "error", "errors")) + "\n");
    out.flush();
    // Failed cases in the reports don't change the exit code; bad input leaves by exception
    // instead.
    return 0;
}

} // namespace korvanesim
