#include "simulator/commands/TestCommand.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <boost/optional.hpp>

#include "simulator/commands/ScenarioDiscovery.h"
#include "simulator/commands/ShardSelection.h"
#include "simulator/model/InputError.h"
#include "simulator/commands/TestPool.h"
#include "simulator/commands/TestReport.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/JunitReport.h"
#include "simulator/report/Plural.h"
#include "simulator/run/PluginLibrary.h"
#include "simulator/run/WallClock.h"

namespace korvanesim {

namespace {

// The shard the command line or else KORVANE_SHARD names; none for the whole set.
boost::optional<Shard> chosenShard(const TestOptions& options) {
    const char* fromEnvironment = std::getenv("KORVANE_SHARD");
    if (!options.shard && (fromEnvironment == nullptr || *fromEnvironment == '\0')) {
        return boost::none;
    }
    const std::string text = options.shard ? *options.shard : std::string(fromEnvironment);
    Shard shard;
    std::string why;
    if (!parseShard(text, shard, why)) {
        throw InputError((options.shard ? "--shard " : "KORVANE_SHARD=") + text + ": " + why);
    }
    return shard;
}

} // namespace

int runTests(const TestOptions& options) {
    if (options.bless && options.against) {
        throw InputError(
            "--bless records this plug-in's traces as references; it does not go with --against");
    }
    boost::optional<Shard> shard = chosenShard(options);
    std::vector<ShardCandidate> candidates = findScenarioCandidates(options.paths);
    std::vector<std::string> scenarios;
    if (shard) {
        scenarios = selectShard(candidates, *shard);
    } else {
        for (const ShardCandidate& candidate : candidates) {
            scenarios.push_back(candidate.path);
        }
    }
    PluginLibrary library =
        options.library ? PluginLibrary::open(*options.library) : PluginLibrary::openDefault();
    std::unique_ptr<PluginLibrary> against;
    if (options.against) {
        against.reset(new PluginLibrary(PluginLibrary::open(*options.against)));
    }
    CaseOptions caseOptions;
    caseOptions.against = against.get();
    caseOptions.tolerance = options.tolerance;
    caseOptions.bless = options.bless;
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
    if (shard) {
        out.write("shard " + std::to_string(shard->index) + "/" + std::to_string(shard->count) + ": " +
                  std::to_string(scenarios.size()) + " of " +
                  plural(candidates.size(), "scenario", "scenarios") + "\n");
    }
    TestPool pool(scenarios, library, caseOptions, jobs);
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
        const std::string name = shard ? "korvane-sim test, shard " + std::to_string(shard->index) + "/" +
                                             std::to_string(shard->count)
                                       : std::string("korvane-sim test");
        files.open(*options.junit).write(formatJunit(name, seconds, cases));
        files.commit();
    }
    out.write(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
              (errors == 0 ? "" : ", " + plural(errors, "error", "errors")) + "\n");
    out.flush();
    return errors != 0 ? 2 : failed != 0 ? 1 : 0;
}

} // namespace korvanesim
