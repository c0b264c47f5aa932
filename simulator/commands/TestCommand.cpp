/*
 * Carries the test command through: it picks this shard's scenarios, opens the plug-ins, stages
 * the reports, hands the scenarios to a TestPool and turns the results into terminal lines,
 * reports and an exit status. Settings it refuses are thrown before a scenario runs. Results are
 * counted and printed as the pool hands them over, then read again by index for the reports, which
 * therefore follow the order of the scenario list.
 */
#include "simulator/commands/TestCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>

#include <boost/optional.hpp>

#include "simulator/commands/ScenarioDiscovery.h"
#include "simulator/load/BundledExamples.h"
#include "simulator/load/ScenarioLoader.h"
#include "simulator/model/Scenario.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "simulator/commands/ShardSelection.h"
#include "hostkit/InputError.h"
#include "simulator/commands/TestPool.h"
#include "simulator/commands/RunCommand.h"
#include "simulator/commands/RunFigures.h"
#include "simulator/commands/TestReport.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/HtmlReport.h"
#include "simulator/report/JunitReport.h"
#include "simulator/report/Plural.h"
#include "simulator/report/TerminalText.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/WallClock.h"

namespace korvanesim {

namespace {

// An empty value counts as unset, so KORVANE_SHARD= still lets the job index decide.
bool setInEnvironment(const char* value) { return value != nullptr && *value != '\0'; }

// The shard the command line, else KORVANE_SHARD, else a Kubernetes indexed
// Job's JOB_COMPLETION_INDEX (from 0) of KORVANE_SHARD_COUNT names; none for the whole set.
boost::optional<Shard> chosenShard(const TestOptions& options) {
    const char* fromEnvironment = std::getenv("KORVANE_SHARD");
    const char* jobIndex = std::getenv("JOB_COMPLETION_INDEX");
    // The job index is consulted only when neither the command line nor KORVANE_SHARD names a
    // shard.
    if (!options.shard && !setInEnvironment(fromEnvironment) && setInEnvironment(jobIndex)) {
        const char* count = std::getenv("KORVANE_SHARD_COUNT");
        const std::string index = jobIndex;
        const std::string named = "JOB_COMPLETION_INDEX=" + index;
        if (!setInEnvironment(count)) {
            throw korvanekit::InputError(named + ": the shard count is missing; set KORVANE_SHARD_COUNT to the "
                                                 "Job's completions");
        }
        Shard shard;
        std::string why;
        // Six digits at most keep stoul from overflowing, and the test below calls it only when
        // this holds.
        const bool digits = index.size() <= 6 && index.find_first_not_of("0123456789") == std::string::npos;
        // Job indexes start at 0 and shards at 1: index 0 of 4 becomes "1/4", while index 4
        // becomes "5/4" and is refused. If the index is not a number, why stays empty and the
        // message goes without it.
        if (!digits || !parseShard(std::to_string(std::stoul(index) + 1) + "/" + count, shard, why)) {
            throw korvanekit::InputError(named + ", KORVANE_SHARD_COUNT=" + count +
                                         ": expected an index from 0 to the count less 1" +
                                         (why.empty() ? std::string() : " (" + why + ")"));
        }
        return shard;
    }
    if (!options.shard && !setInEnvironment(fromEnvironment)) {
        return boost::none;
    }
    // An option given with empty text is parsed and refused, unlike an empty variable, which is
    // passed over.
    const std::string text = options.shard ? *options.shard : std::string(fromEnvironment);
    Shard shard;
    std::string why;
    if (!parseShard(text, shard, why)) {
        throw korvanekit::InputError((options.shard ? "--shard " : "KORVANE_SHARD=") + text + ": " + why);
    }
    return shard;
}

// Cycles × instances, as the scenario and its configuration give them; a
// file that does not load costs 1 (its error is reported where it lands).
long long expectedCost(const std::string& path) {
    try {
        // Loads the files the way runTestCase does, falling back to the bundled configuration, so
        // the estimate rests on what will be run.
        korvanekit::JsonDocument document =
            korvanekit::JsonDocument::fromFile(path, korvanekit::JsonDocument::REGULAR_FILE_ONLY);
        boost::optional<std::string> configPath = namedConfig(document);
        korvanekit::JsonDocument configDocument =
            configPath ? korvanekit::JsonDocument::fromFile(*configPath, korvanekit::JsonDocument::REGULAR_FILE_ONLY)
                       : korvanekit::JsonDocument(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
        korvanekit::LoadedConfig config = korvanekit::loadConfig(configDocument);
        Scenario scenario = loadScenario(document, config);
        // Each factor is at least 1, so a scenario without instances still costs its cycles: 1000
        // cycles with 3 instances cost 3000, with none 1000.
        return std::max<long long>(1, scenario.cycles) *
               std::max<long long>(1, static_cast<long long>(config.logic.instances.size()));
    } catch (const std::exception&) {
        return 1;
    }
}

} // namespace

int runTests(const TestOptions& options) {
    if (options.bless && options.against) {
        throw korvanekit::InputError(
            "--bless records this plug-in's traces as references; it does not go with --against");
    }
    boost::optional<Shard> shard = chosenShard(options);
    std::vector<FoundScenario> found = findScenarios(options.paths);
    std::vector<FoundScenario> scenarios;
    if (shard) {
        // The whole set enters the deal, entries with an error included, since machines that dealt
        // from different lists would not agree on who runs what.
        std::vector<ShardCandidate> candidates;
        for (const FoundScenario& scenario : found) {
            candidates.push_back(ShardCandidate{scenario.path, scenario.key,
                                                scenario.error.empty() ? expectedCost(scenario.path) : 1});
        }
        std::vector<std::string> chosen = selectShard(candidates, *shard);
        // The selection returns paths alone, so they are matched back to the found entries, which
        // keeps each entry's error and the order of the list. This works because findScenarios
        // lists a path once.
        std::set<std::string> inShard(chosen.begin(), chosen.end());
        for (const FoundScenario& scenario : found) {
            if (inShard.count(scenario.path) != 0) {
                scenarios.push_back(scenario);
            }
        }
    } else {
        scenarios = found;
    }
    std::unique_ptr<korvanekit::PluginLibrary> library;
    try {
        library.reset(new korvanekit::PluginLibrary(options.library ? korvanekit::PluginLibrary::open(*options.library)
                                                        : korvanekit::PluginLibrary::openDefault()));
    } catch (const korvanekit::FactoryFailure& failure) {
        // The plug-in's own failure: every scenario it would have run is an ERROR.
        for (FoundScenario& scenario : scenarios) {
            // An error from the search is kept, being the more specific one. Afterwards each
            // scenario has an error and the library stays null, which the code below has to allow
            // for.
            if (scenario.error.empty()) {
                scenario.error = scenario.path + ": " + failure.what();
            }
        }
    }
    // Opened outside the handler above, so a failure of this plug-in ends the command instead of
    // marking scenarios.
    std::unique_ptr<korvanekit::PluginLibrary> against;
    if (options.against) {
        against.reset(new korvanekit::PluginLibrary(korvanekit::PluginLibrary::open(*options.against)));
    }
    CaseOptions caseOptions;
    caseOptions.against = against.get();
    caseOptions.tolerance = options.tolerance;
    caseOptions.bless = options.bless;
    if (options.html) {
        caseOptions.figuresDir = *options.html;
    }
    // sysconf returns -1 when it cannot tell the number of processors; one job is used then. A job
    // count given in the options takes precedence.
    long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned jobs = options.jobs != 0 ? options.jobs : static_cast<unsigned>(cores > 0 ? cores : 1);
    bool terminal = ::isatty(STDOUT_FILENO) == 1;

    // The report is staged before any scenario runs, so a path that cannot
    // take it is known at once.
    AtomicFileWriter files;
    OutputStream* junit = options.junit ? &files.open(*options.junit) : nullptr;
    OutputStream* html = nullptr;
    if (options.html) {
        // The folder is made before the page is opened inside it; the scenarios' data files go
        // there as well.
        makeReportFolder(*options.html);
        html = &files.open(*options.html + "/index.html");
    }

    OutputStream out(STDOUT_FILENO, "standard output");
    // The progress line is rewritten in place, so only a terminal gets it.
    auto progress = [&](std::size_t done) {
        if (terminal) {
            // The escape sequence returns to the start of the line and clears it. When everything
            // is done only the clearing is written, which leaves the line free for the verdict.
            out.write("\r\033[K" + (done < scenarios.size()
                                        ? "running: " + std::to_string(done) + " of " +
                                              plural(scenarios.size(), "scenario", "scenarios") + " done"
                                        : std::string()));
            out.flush();
        }
    };
    double start = korvanekit::realSeconds();
    std::size_t passed = 0, failed = 0, errors = 0;
    if (shard) {
        out.write("shard " + std::to_string(shard->index) + "/" + std::to_string(shard->count) + ": " +
                  std::to_string(scenarios.size()) + " of " + plural(found.size(), "scenario", "scenarios") +
                  "\n");
    }
    TestPool pool(scenarios, library.get(), caseOptions, jobs, options.timeoutSeconds);
    // Shows the line before the first result arrives, which may take a while.
    progress(0);
    pool.run(
        [&](std::size_t i) {
            const CaseResult& r = pool.result(i);
            // An error outranks failures, as in the HTML page below, so a scenario counts once
            // even if it gathered failures before it broke off.
            if (!r.error.empty()) {
                ++errors;
            } else if (!r.failures.empty()) {
                ++failed;
            } else {
                ++passed;
            }
            // Clears the progress line first, or the result would be written over its text.
            out.write((terminal ? "\r\033[K" : "") + resultLine(r));
            out.flush();
        },
        progress);
    double seconds = korvanekit::realSeconds() - start;

    const std::string verdict = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
                                (errors == 0 ? "" : ", " + plural(errors, "error", "errors"));
    if (html != nullptr) {
        HtmlPage page;
        page.title = shard ? "korvane-sim test, shard " + std::to_string(shard->index) + "/" +
                                 std::to_string(shard->count)
                           : std::string("korvane-sim test");
        page.passed = failed == 0 && errors == 0;
        page.verdict = verdict;
        for (const korvanekit::PluginLibrary* build : {library.get(), against.get()}) {
            // The tested plug-in is null when its factory failed, the other when no comparison was
            // asked for.
            if (build != nullptr) {
                LibraryFacts facts = libraryFacts(*build);
                page.builds.push_back(HtmlBuild{build == against.get() ? "against" : "tested", facts.path,
                                                "Korvane " + facts.version + ", zobase " + facts.zobaseVersion,
                                                facts.build});
            }
        }
        // Goes by index, so the page has the order of the scenario list whatever order the results
        // came in.
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            const CaseResult& r = pool.result(i);
            HtmlScenario section;
            section.name = r.path;
            section.result = !r.error.empty() ? "ERROR" : !r.failures.empty() ? "FAIL" : "PASS";
            section.counts = r.error.empty() ? countsText(r) : std::string();
            // A scenario with an error shows that message as its one failure, and no counts, since
            // it reached no verdict.
            section.failures = r.error.empty() ? r.failures : std::vector<std::string>{r.error};
            section.lines = r.notes;
            section.figures = r.figures;
            section.dataFile = r.dataFile;
            page.scenarios.push_back(section);
        }
        page.footnote = options.html && !scenarios.empty() ? THINNED_NOTE : "";
        html->write(formatHtmlReport(page));
    }
    bool reportWritten = true;
    // One commit covers both reports. With a JUnit report it waits until that text is written too,
    // so here the page goes out alone.
    if (junit == nullptr && html != nullptr) {
        try {
            files.commit();
        } catch (const korvanekit::OutputError& error) {
            // The error is reported rather than thrown, so the verdict is still printed and the
            // exit status tells of the lost report.
            std::cerr << "korvane-sim: " << terminalText(error.what()) << "\n";
            reportWritten = false;
        }
    }
    if (junit != nullptr) {
        std::vector<JunitTestCase> cases;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            cases.push_back(junitCase(pool.result(i)));
        }
        const std::string name = shard ? "korvane-sim test, shard " + std::to_string(shard->index) + "/" +
                                             std::to_string(shard->count)
                                       : std::string("korvane-sim test");
        try {
            junit->write(formatJunit(name, seconds, cases));
            // Puts the JUnit report and, when there is one, the HTML page in place together.
            files.commit();
        } catch (const korvanekit::OutputError& error) {
            std::cerr << "korvane-sim: " << terminalText(error.what()) << "\n";
            reportWritten = false;
        }
    }
    out.write(verdict + "\n");
    out.flush();
    // The gravest outcome decides: 1 error beside 3 failures gives 2, and failures or an unwritten
    // report give 1. A shard that received no scenarios gives 0 as long as its reports are
    // written.
    return errors != 0 ? 2 : !reportWritten || failed != 0 ? 1 : 0;
}

} // namespace korvanesim
