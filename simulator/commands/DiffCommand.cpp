/*
 * Runs one scenario on a plug-in and compares its recorded variables with those of a second
 * plug-in, or with a stored trace. The first half of runDiff loads the documents, opens the
 * libraries and attaches everything that listens to the comparison; a single call then drives the
 * cycles. What follows only reads the finished result: the plot, the HTML page, the text on
 * standard output and the exit code. One of against and reference must be set, since the trace's
 * path is read without a check when no second plug-in is given.
 */
#include "simulator/commands/DiffCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "simulator/commands/CommandLine.h"
#include "simulator/commands/ProgressFeed.h"
#include "simulator/commands/RunCommand.h"
#include "simulator/commands/RunFigures.h"
#include "simulator/load/BundledExamples.h"
#include "simulator/load/ConfigFile.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "hostkit/InputError.h"
#include "simulator/model/Scenario.h"
#include "hostkit/TimeFormat.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/HtmlReport.h"
#include "simulator/report/ReportClock.h"
#include "simulator/load/TrendInput.h"
#include "simulator/report/ProgressLine.h"
#include "simulator/report/SvgPlotWriter.h"
#include "simulator/report/TraceComparison.h"
#include "simulator/run/DiffRun.h"
#include "hostkit/HostBuilder.h"
#include "hostkit/PluginLibrary.h"
#include "simulator/run/ScenarioRun.h"

namespace korvanesim {

namespace {

std::string describe(const korvanekit::PluginLibrary& library) {
    LibraryFacts facts = libraryFacts(library);
    return facts.path + " (Korvane " + facts.version + ", zobase " + facts.zobaseVersion + "; " + facts.build + ")";
}

// The same facts as describe() gives, split into the page's fields; role says which side of the
// comparison the plug-in is on.
HtmlBuild htmlBuild(const std::string& role, const korvanekit::PluginLibrary& library) {
    LibraryFacts facts = libraryFacts(library);
    return HtmlBuild{role, facts.path, "Korvane " + facts.version + ", zobase " + facts.zobaseVersion, facts.build};
}

} // namespace

// Writes only the field that the text's form selects, so an absolute and a relative limit can be
// gathered in one Tolerance by two calls. "0.5" sets absolute to 0.5; "1%" sets relative to 0.01.
// A refused text leaves tolerance as it was.
bool readTolerance(const std::string& text, Tolerance& tolerance, std::string& why) {
    const bool percent = !text.empty() && text.back() == '%';
    const std::string digits = percent ? text.substr(0, text.size() - 1) : text;
    char* end = nullptr;
    double value = digits.empty() ? -1 : std::strtod(digits.c_str(), &end);
    // The empty test comes first because end is still null then. strtod alone would also take
    // signs, exponents, hexadecimal and leading spaces; the character test refuses those, so "1e3"
    // fails although it parses. A lone "." fails because strtod stops before it.
    if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(value) || value < 0 ||
        digits.find_first_not_of("0123456789.") != std::string::npos) {
        why = "--tolerance " + text +
              ": expected a number, 0 or more (in the variable's unit), or a "
              "percentage such as 1%";
        return false;
    }
    (percent ? tolerance.relative : tolerance.absolute) = percent ? value / 100 : value;
    return true;
}

// The result runs parallel to scenario.record, one entry per name in the same order. A variable
// without a tolerance of its own gets base unchanged.
std::vector<Tolerance> tolerancesOf(const Scenario& scenario, const Tolerance& base) {
    std::vector<Tolerance> tolerances;
    for (const std::string& name : scenario.record) {
        auto own = scenario.tolerances.find(name);
        tolerances.push_back(own == scenario.tolerances.end() ? base : own->second.over(base));
    }
    return tolerances;
}

int runDiff(const Options& options) {
    const DiffOptions& diff = options.diff;
    korvanekit::JsonDocument document = options.scenario ? korvanekit::JsonDocument::fromFile(*options.scenario)
                                             : korvanekit::JsonDocument(BUNDLED_SCENARIO_NAME, BUNDLED_SCENARIO_TEXT);
    // --config wins over the configuration that the scenario names. With neither, the path stays
    // absent and the bundled name is printed later.
    const boost::optional<std::string> configPath = options.config ? options.config : namedConfig(document);
    korvanekit::LoadedConfig config = loadConfigFrom(configPath);
    Scenario scenario = loadScenario(document, config);
    // The old plug-in may need the configuration in the version its header names.
    korvanekit::LoadedConfig againstConfig = diff.againstConfig ? loadConfigFrom(diff.againstConfig) : config;
    // The same document is loaded a second time, because a scenario is loaded against a particular
    // configuration and the two sides may differ in theirs.
    Scenario againstScenario = diff.against ? loadScenario(document, againstConfig) : scenario;

    korvanekit::PluginLibrary library =
        options.library ? korvanekit::PluginLibrary::open(*options.library) : korvanekit::PluginLibrary::openDefault();
    // Stays null when comparing with a stored trace; the later choices between the two modes test
    // this pointer or againstRun, which follows it.
    std::unique_ptr<korvanekit::PluginLibrary> old;
    if (diff.against) {
        old.reset(new korvanekit::PluginLibrary(korvanekit::PluginLibrary::open(*diff.against)));
    }
    // Declared after both libraries, so the runs are destroyed before the libraries they were
    // built from.
    ScenarioRun run(library, config, scenario);
    std::unique_ptr<ScenarioRun> againstRun;
    if (old) {
        againstRun.reset(new ScenarioRun(*old, againstConfig, againstScenario));
    }
    const std::string referenceName = old ? "against" : "reference";
    DiffRun comparison(run, tolerancesOf(scenario, diff.tolerance));
    if (againstRun) {
        comparison.against(*againstRun);
    } else {
        comparison.againstTrace(*diff.reference);
    }

    AtomicFileWriter files;
    OutputStream* plotFile = options.plot ? &files.open(*options.plot) : nullptr;
    std::unique_ptr<RunFigures> figures;
    // The plot and the page share one set of figures. The full data goes to diff.csv only for the
    // page, so its folder has to exist before that file is opened. The overlay is attached before
    // the run because it is fed as the cycles go by.
    if (plotFile || diff.html) {
        if (diff.html) {
            makeReportFolder(*diff.html);
        }
        figures.reset(new RunFigures(run.layout(), referenceName, tolerancesOf(scenario, diff.tolerance),
                                     diff.html ? &files.open(*diff.html + "/diff.csv") : nullptr,
                                     "diff: " + (run.layout().title.empty() ? std::string("the scenario")
                                                                            : run.layout().title)));
        comparison.overlay(figures->sink());
    }
    {
        // The report goes to standard output after the run; the line to the terminal meanwhile.
        ProgressLine progress(wantsProgressLine(options.quiet, false), scenario.times);
        // Only the first plug-in's instances set how often the clock is read: with 250 of them,
        // every 100000 / 250 = 400 cycles.
        ProgressFeed feed(progress, run.host().logics().size());
        comparison.run({}, {&feed});
    }
    if (figures) {
        figures->finish(run.layout(), &comparison.comparison());
        if (plotFile) {
            writeSvgPlot(figures->plot(), *plotFile);
        }
    }
    const TraceComparison& result = comparison.comparison();
    std::size_t diverged = 0;
    std::vector<std::string> lines = formatDivergences(result, referenceName);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line i describes divergence i, a pairing used again below. The comparison adds 0 or 1,
        // so variables are counted, not cycles: outside values of 0, 40 and 0 give "1 of 3
        // recorded variables diverge".
        diverged += result.divergences()[i].outside != 0;
    }
    const std::string verdict = diverged == 0 ? "every recorded variable is within its tolerance"
                                              : std::to_string(diverged) + " of " + std::to_string(lines.size()) +
                                                    " recorded variables diverge";
    // An instance that threw fails the comparison, whatever the traces say.
    std::vector<std::string> thrown = run.logicFailures();
    if (againstRun) {
        for (const std::string& line : againstRun->logicFailures()) {
            thrown.push_back("against: " + line);
        }
    }
    if (diff.html) {
        HtmlPage page;
        page.title = "korvane-sim diff: " + scenario.fileName;
        // The verdict speaks of the traces alone. When only an instance threw, the page still
        // fails, and the thrown lines added to its failures say why.
        page.passed = diverged == 0 && thrown.empty();
        page.verdict = verdict;
        page.builds.push_back(htmlBuild("new", library));
        if (old) {
            page.builds.push_back(htmlBuild("against", *old));
        } else {
            page.builds.push_back(HtmlBuild{"reference", *diff.reference, "a stored trace", ""});
        }
        HtmlScenario section;
        section.name = scenario.fileName + ", " + std::to_string(scenario.cycles) + " cycles of " +
                       korvanekit::formatSeconds(scenario.periodMs) + " s";
        section.result = page.passed ? "PASS" : "FAIL";
        section.counts = verdict;
        const ReportClock clock{run.layout().wallOriginMs};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Divergence& d = result.divergences()[i];
            if (d.outside != 0) {
                // The time of day is added only when the layout gives a wall clock and the
                // divergence has a first point.
                section.failures.push_back(lines[i] + (clock.wall() && d.first ? " (" + clock.full(d.first->timeMs) + ")" : ""));
            } else {
                section.lines.push_back(lines[i]);
            }
        }
        section.failures.insert(section.failures.end(), thrown.begin(), thrown.end());
        // figures is set here, since asking for the page is one of the two reasons to create it.
        section.figures = figures->figures(&result);
        section.dataFile = "diff.csv";
        page.scenarios.push_back(section);
        page.footnote = THINNED_NOTE;
        files.open(*diff.html + "/index.html").write(formatHtmlReport(page));
    }
    // Reached only after both the run and the page have succeeded; an exception earlier skips it.
    files.commit();

    OutputStream out(1, "standard output");
    if (!options.quiet) {
        const std::string configName = configPath ? *configPath : std::string(BUNDLED_CONFIG_NAME);
        out.write("korvane-sim diff: " + scenario.fileName + ", " + std::to_string(scenario.cycles) +
                  " cycles of " + korvanekit::formatSeconds(scenario.periodMs) + " s\n");
        out.write("  new:       " + describe(library) + " on " + configName + "\n");
        if (old) {
            out.write("  against:   " + describe(*old) + " on " +
                      (diff.againstConfig ? *diff.againstConfig : configName) + "\n");
        } else {
            out.write("  reference: " + *diff.reference + "\n");
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With --quiet only the diverging variables are listed, and the verdict follows only if
        // there are some. Thrown lines are printed either way.
        if (result.divergences()[i].outside != 0 || !options.quiet) {
            out.write("  " + lines[i] + "\n");
        }
    }
    if (!options.quiet || diverged != 0) {
        out.write(verdict + "\n");
    }
    for (const std::string& line : thrown) {
        out.write(line + "\n");
    }
    out.flush();
    return diverged == 0 && thrown.empty() ? 0 : 1;
}

} // namespace korvanesim
