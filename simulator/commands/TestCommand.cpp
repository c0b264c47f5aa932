#include "simulator/commands/TestCommand.h"

#include <unistd.h>

#include "simulator/commands/ScenarioDiscovery.h"
#include "simulator/commands/TestPool.h"
#include "simulator/commands/TestReport.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/JunitReport.h"
#include "simulator/report/Plural.h"
#include "simulator/run/PluginLibrary.h"
#include "simulator/run/WallClock.h"

namespace korvanesim {

int runTests(const TestOptions& options) {
    std::vector<std::string> scenarios = findScenarios(options.paths);
    PluginLibrary library =
        options.library ? PluginLibrary::open(*options.library) : PluginLibrary::openDefault();
    long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned jobs = options.jobs != 0 ? options.jobs : static_cast<unsigned>(cores > 0 ? cores : 1);
    bool terminal = ::isatty(STDOUT_FILENO) == 1;

    OutputStream out(STDOUT_FILENO, "standard output");
    // The progress line is rewritten in place, so only a terminal gets it.
    auto progress = [&](std::size_t done) {
        if (terminal) {
            out.write("\r\033[K" + (done < scenarios.size()
                                        ? "running: " + std::to_string(done) + " of " +
                                              plural(scenarios.size(), "scenario", "scenarios") + " done"
                                        : std::string()));
            out.flush();
        }
    };
    double start = realSeconds();
    std::size_t passed = 0, failed = 0, errors = 0;
    TestPool pool(scenarios, library, jobs);
    progress(0);
    pool.run(
        [&](std::size_t i) {
            const CaseResult& r = pool.result(i);
            if (!r.error.empty()) {
                ++errors;
            } else if (!r.failures.empty()) {
                ++failed;
            } else {
                ++passed;
            }
            out.write((terminal ? "\r\033[K" : "") + resultLine(r));
            out.flush();
        },
        progress);
    double seconds = realSeconds() - start;

    if (options.junit) {
        std::vector<JunitTestCase> cases;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            cases.push_back(junitCase(pool.result(i)));
        }
        AtomicFileWriter files;
        files.open(*options.junit).write(formatJunit("korvane-sim test", seconds, cases));
        files.commit();
    }
    out.write(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
              (errors == 0 ? "" : ", " + plural(errors, "error", "errors")) + "\n");
    out.flush();
    return errors != 0 ? 2 : failed != 0 ? 1 : 0;
}

} // namespace korvanesim
