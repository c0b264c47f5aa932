#include "simulator/commands/TestCommand.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "simulator/commands/ScenarioDiscovery.h"
#include "simulator/commands/TestPool.h"
#include "simulator/commands/TestReport.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/JunitReport.h"
#include "simulator/report/Plural.h"
#include "simulator/report/TerminalText.h"
#include "simulator/run/PluginLibrary.h"
#include "simulator/run/WallClock.h"

namespace korvanesim {

int runTests(const TestOptions& options) {
    std::vector<FoundScenario> scenarios = findScenarios(options.paths);
    std::unique_ptr<PluginLibrary> library;
    try {
        library.reset(new PluginLibrary(options.library ? PluginLibrary::open(*options.library)
                                                        : PluginLibrary::openDefault()));
    } catch (const FactoryFailure& failure) {
        // The plug-in's own failure: every scenario it would have run is an ERROR.
        for (FoundScenario& scenario : scenarios) {
            if (scenario.error.empty()) {
                scenario.error = scenario.path + ": " + failure.what();
            }
        }
    }
    long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned jobs = options.jobs != 0 ? options.jobs : static_cast<unsigned>(cores > 0 ? cores : 1);
    bool terminal = ::isatty(STDOUT_FILENO) == 1;

    // The report is staged before any scenario runs, so a path that cannot
    // take it is known at once.
    AtomicFileWriter files;
    OutputStream* junit = options.junit ? &files.open(*options.junit) : nullptr;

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
    TestPool pool(scenarios, library.get(), jobs, options.timeoutSeconds);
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

    bool reportWritten = true;
    if (junit != nullptr) {
        std::vector<JunitTestCase> cases;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            cases.push_back(junitCase(pool.result(i)));
        }
        try {
            junit->write(formatJunit("korvane-sim test", seconds, cases));
            files.commit();
        } catch (const OutputError& error) {
            std::cerr << "korvane-sim: " << terminalText(error.what()) << "\n";
            reportWritten = false;
        }
    }
    out.write(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
              (errors == 0 ? "" : ", " + plural(errors, "error", "errors")) + "\n");
    out.flush();
    return errors != 0 ? 2 : !reportWritten || failed != 0 ? 1 : 0;
}

} // namespace korvanesim
