#include "simulator/commands/DiffCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "simulator/commands/CommandLine.h"
#include "simulator/commands/ProgressFeed.h"
#include "simulator/commands/RunCommand.h"
#include "simulator/load/BundledExamples.h"
#include "simulator/load/ConfigFile.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "hostkit/InputError.h"
#include "simulator/model/Scenario.h"
#include "hostkit/TimeFormat.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/CsvTraceWriter.h"
#include "simulator/report/DeviationPlot.h"
#include "simulator/report/DeviationTrace.h"
#include "simulator/report/HtmlReport.h"
#include "simulator/report/PlotSummary.h"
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

// The compared run's layout twice over: each series, then its reference
// beside it under the same kind, with the scenario's events.
TraceLayout overlayLayout(const TraceLayout& run, const std::string& referenceName) {
    TraceLayout layout = run;
    layout.title = "diff: " + (run.title.empty() ? std::string("the scenario") : run.title);
    layout.series.clear();
    for (const TraceSeries& series : run.series) {
        layout.series.push_back(series);
    }
    for (const TraceSeries& series : run.series) {
        TraceSeries reference = series;
        reference.name = series.name + " (" + referenceName + ")";
        layout.series.push_back(reference);
    }
    return layout;
}

// The first divergence of each variable, its time as the report's text says
// it; a reference that never leaves the tolerance lies on its run's line and
// is left out.
void markDivergences(TraceLayout& layout, const TraceComparison& comparison,
                     const std::string& referenceName) {
    const std::size_t variables = layout.series.size() / 2;
    for (std::size_t i = 0; i < comparison.divergences().size(); ++i) {
        const Divergence& d = comparison.divergences()[i];
        if (i < variables && d.outside == 0) {
            layout.series[variables + i].drawn = false;
        }
        if (d.first) {
            layout.markers.push_back(TraceMarker{
                d.first->timeMs,
                d.name + " at " + korvanekit::formatSeconds(d.first->timeMs) + " s: " +
                    std::to_string(d.first->value) + ", " + referenceName + " " +
                    (d.first->reference ? std::to_string(*d.first->reference) : std::string("none")),
                true});
        }
    }
    std::stable_sort(layout.markers.begin(), layout.markers.end(),
                     [](const TraceMarker& a, const TraceMarker& b) { return a.atMs < b.atMs; });
}

// Every sample of the overlay, to each of the sinks.
struct OverlaySinks : TraceSink {
    std::vector<TraceSink*> sinks;
    void sample(long long cycle, long long timeMs, const long long* values) override {
        for (TraceSink* sink : sinks) {
            sink->sample(cycle, timeMs, values);
        }
    }
};

// The variables a recording sets while its point reports a status (unavailable).
std::vector<std::string> statusVariables(const Scenario& scenario) {
    std::vector<std::string> names;
    if (scenario.trend) {
        for (const TrendPoint& point : scenario.trend->points) {
            for (const auto& text : point.textMeanings()) {
                if (!text.second.variable.empty()) {
                    names.push_back(text.second.variable);
                }
            }
        }
    }
    return names;
}

ReportClock reportClock(const Scenario& scenario) {
    ReportClock clock;
    if (scenario.trend && scenario.trend->start && scenario.trend->start->form == TrendTimeForm::TIMESTAMP) {
        clock.originEpochMs = scenario.trend->start->ms;
    }
    return clock;
}

HtmlBuild htmlBuild(const std::string& role, const korvanekit::PluginLibrary& library) {
    LibraryFacts facts = libraryFacts(library);
    return HtmlBuild{role, facts.path, "Korvane " + facts.version + ", zobase " + facts.zobaseVersion, facts.build};
}

} // namespace

bool readTolerance(const std::string& text, Tolerance& tolerance, std::string& why) {
    const bool percent = !text.empty() && text.back() == '%';
    const std::string digits = percent ? text.substr(0, text.size() - 1) : text;
    char* end = nullptr;
    double value = digits.empty() ? -1 : std::strtod(digits.c_str(), &end);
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
    const boost::optional<std::string> configPath = options.config ? options.config : namedConfig(document);
    korvanekit::LoadedConfig config = loadConfigFrom(configPath);
    Scenario scenario = loadScenario(document, config);
    // The old plug-in may need the configuration in the version its header names.
    korvanekit::LoadedConfig againstConfig = diff.againstConfig ? loadConfigFrom(diff.againstConfig) : config;
    Scenario againstScenario = diff.against ? loadScenario(document, againstConfig) : scenario;

    korvanekit::PluginLibrary library =
        options.library ? korvanekit::PluginLibrary::open(*options.library) : korvanekit::PluginLibrary::openDefault();
    std::unique_ptr<korvanekit::PluginLibrary> old;
    if (diff.against) {
        old.reset(new korvanekit::PluginLibrary(korvanekit::PluginLibrary::open(*diff.against)));
    }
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
    TraceLayout layout = overlayLayout(run.layout(), referenceName);
    std::unique_ptr<PlotSummary> plot;
    OverlaySinks overlay;
    if (plotFile || diff.html) {
        plot.reset(new PlotSummary(layout));
        overlay.sinks.push_back(plot.get());
    }
    std::unique_ptr<DeviationTrace> deviations;
    std::unique_ptr<CsvTraceWriter> fullData;
    if (diff.html) {
        makeReportFolder(*diff.html);
        deviations.reset(new DeviationTrace(layout, tolerancesOf(scenario, diff.tolerance), statusVariables(scenario)));
        fullData.reset(new CsvTraceWriter(files.open(*diff.html + "/diff.csv"), layout, 0));
        overlay.sinks.push_back(deviations.get());
        overlay.sinks.push_back(fullData.get());
    }
    if (!overlay.sinks.empty()) {
        comparison.overlay(overlay);
    }
    {
        // The report goes to standard output after the run; the line to the terminal meanwhile.
        ProgressLine progress(wantsProgressLine(options.quiet, false), scenario.times);
        ProgressFeed feed(progress, run.host().logics().size());
        comparison.run({}, {&feed});
    }
    std::string svg;
    if (plot) {
        markDivergences(layout, comparison.comparison(), referenceName);
        if (plotFile) {
            writeSvgPlot(*plot, *plotFile);
        }
        if (diff.html) {
            svg = formatSvgPlot(*plot);
        }
    }
    const TraceComparison& result = comparison.comparison();
    std::size_t diverged = 0;
    std::vector<std::string> lines = formatDivergences(result, referenceName);
    for (std::size_t i = 0; i < lines.size(); ++i) {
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
        deviations->finish();
        HtmlPage page;
        page.title = "korvane-sim diff: " + scenario.fileName;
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
        ReportClock clock = reportClock(scenario);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Divergence& d = result.divergences()[i];
            if (d.outside != 0) {
                section.failures.push_back(lines[i] + (clock.wall() && d.first ? " (" + clock.full(d.first->timeMs) + ")" : ""));
                section.figures.push_back(formatDeviationPanel(deviations->variables()[i], deviations->stretches(),
                                                               deviations->endMs(), clock));
            } else {
                section.lines.push_back(lines[i]);
            }
        }
        section.failures.insert(section.failures.end(), thrown.begin(), thrown.end());
        section.figures.insert(section.figures.begin(), inlineSvg(svg));
        page.scenarios.push_back(section);
        page.footnote = "The plots are thinned to the page; every cycle of both runs is in diff.csv beside it.";
        files.open(*diff.html + "/index.html").write(formatHtmlReport(page));
    }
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
