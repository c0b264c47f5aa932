#include "simulator/commands/RunCommand.h"

#include <iostream>
#include <memory>

#include "simulator/commands/CommandLine.h"
#include "simulator/commands/ProgressFeed.h"
#include "simulator/load/BundledExamples.h"
#include "simulator/load/ConfigFile.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "hostkit/InputError.h"
#include "simulator/model/RunReport.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/CsvTraceWriter.h"
#include "simulator/report/ProgressLine.h"
#include "simulator/report/SvgPlotWriter.h"
#include "simulator/report/TerminalText.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "hostkit/HostBuilder.h"
#include "hostkit/BuildIdentity.h"
#include "hostkit/PluginLibrary.h"
#include "simulator/run/ScenarioRun.h"

namespace korvanesim {

namespace {

// The process ends once a run has said all it has to say, and the system then
// takes its memory back at once, where destroying a fleet's host and records
// one object at a time took seconds. Held from here, so a leak checker finds
// them still reachable: volatile, since stores nothing reads back are
// otherwise optimised away, and the objects then look leaked.
struct LeftToTheExit {
    ScenarioRun* volatile simulation = nullptr;
    korvanekit::PluginLibrary* volatile library = nullptr;
    Scenario* volatile scenario = nullptr;
    korvanekit::LoadedConfig* volatile config = nullptr;
} leftToTheExit;

void leaveToTheExit(std::unique_ptr<ScenarioRun> simulation, std::unique_ptr<korvanekit::PluginLibrary> library,
                    std::unique_ptr<Scenario> scenario, std::unique_ptr<korvanekit::LoadedConfig> config) {
    leftToTheExit.simulation = simulation.release();
    leftToTheExit.library = library.release();
    leftToTheExit.scenario = scenario.release();
    leftToTheExit.config = config.release();
}

// A scenario that names its configuration runs against it unless --config says otherwise.
Scenario loadScenarioFrom(const Options& options, korvanekit::LoadedConfig& config) {
    korvanekit::JsonDocument document = options.scenario ? korvanekit::JsonDocument::fromFile(*options.scenario)
                                             : korvanekit::JsonDocument(BUNDLED_SCENARIO_NAME, BUNDLED_SCENARIO_TEXT);
    config = loadConfigFrom(options.config ? options.config : namedConfig(document));
    return loadScenario(document, config);
}

} // namespace

LibraryFacts libraryFacts(const korvanekit::PluginLibrary& library) {
    return LibraryFacts{library.path(), library.factory()->getVersion(), library.zobaseVersion(),
                        korvanekit::buildText(library.buildIdentity())};
}

int runScenario(const Options& options) {
    if (options.csv && options.plot && sameOutput(*options.csv, *options.plot)) {
        throw korvanekit::InputError("--csv and --plot name the same file " + *options.csv);
    }
    std::unique_ptr<korvanekit::LoadedConfig> loaded(new korvanekit::LoadedConfig);
    korvanekit::LoadedConfig& config = *loaded;
    std::unique_ptr<Scenario> scenarioKept(new Scenario(loadScenarioFrom(options, config)));
    const Scenario& scenario = *scenarioKept;
    // Only the scenario's checks needed these; the logics keep config.logic.
    // The host built next reuses the memory they free.
    config.forgetDescriptions();

    std::unique_ptr<korvanekit::PluginLibrary> libraryKept(new korvanekit::PluginLibrary(
        options.library ? korvanekit::PluginLibrary::open(*options.library) : korvanekit::PluginLibrary::openDefault()));
    const korvanekit::PluginLibrary& library = *libraryKept;
    // The host variables' descriptions go once they are registered: nothing reads them again.
    std::unique_ptr<ScenarioRun> simulationKept(new ScenarioRun(library, config, scenario, &config.hostVariables));
    ScenarioRun& simulation = *simulationKept;
    ExpectationEvaluator evaluator(scenario.expectations);
    if (!scenario.expectations.empty()) {
        simulation.judgeWith(evaluator);
    }

    bool traceToStdout = (options.csv && *options.csv == "-") || (!options.csv && !options.plot);
    OutputStream standardOutput(1, "standard output");
    OutputStream standardError(2, "standard error");
    AtomicFileWriter files;
    std::vector<TraceSink*> sinks;
    std::unique_ptr<CsvTraceWriter> csv;
    if (traceToStdout || options.csv) {
        OutputStream& out = traceToStdout ? standardOutput : files.open(*options.csv);
        csv.reset(new CsvTraceWriter(out, simulation.layout(), options.everyMs));
        sinks.push_back(csv.get());
    }
    OutputStream* plotFile = options.plot ? &files.open(*options.plot) : nullptr;
    std::unique_ptr<PlotSummary> plot;
    if (plotFile) {
        plot.reset(new PlotSummary(simulation.layout()));
        sinks.push_back(plot.get());
    }

    {
        ProgressLine progress(wantsProgressLine(options.quiet, traceToStdout), scenario.times);
        ProgressFeed feed(progress, simulation.host().logics().size());
        simulation.run(sinks, {&feed});
    }
    if (plot) {
        writeSvgPlot(*plot, *plotFile);
    }
    // A trace lost on standard output fails the run before any file is put in place.
    standardOutput.flush();
    files.commit();
    if (!options.quiet) {
        LibraryFacts plugin = libraryFacts(library);
        RunReport report = simulation.report(LOG_LINES_SHOWN);
        SummaryOutputs outputs{options.csv, options.plot, options.everyMs};
        SummaryFacts facts{plugin, config, scenario, report, outputs, traceToStdout};
        OutputStream& out = traceToStdout ? standardError : standardOutput;
        out.write(formatSummary(facts));
        if (!scenario.expectations.empty() && evaluator.failures() == 0) {
            out.write("  expectations:  all " + std::to_string(scenario.expectations.size()) + " hold\n");
        }
        out.flush();
    }
    // The outputs are written first: the plot shows where each failure happened.
    std::vector<std::string> failures = failureLines(scenario.fileName, evaluator);
    for (const std::string& line : failures) {
        std::cerr << "korvane-sim: " << terminalText(line) << "\n";
    }
    if (!failures.empty()) {
        std::cerr << "korvane-sim: " << failures.size() << " of " << scenario.expectations.size()
                  << " expectations failed\n";
    }
    // An instance that threw fails the run, though its outputs were written in full.
    std::vector<std::string> thrown = simulation.logicFailures();
    for (const std::string& line : thrown) {
        std::cerr << "korvane-sim: " << terminalText(line) << "\n";
    }
    leaveToTheExit(std::move(simulationKept), std::move(libraryKept), std::move(scenarioKept), std::move(loaded));
    return failures.empty() && thrown.empty() ? 0 : 1;
}

} // namespace korvanesim
