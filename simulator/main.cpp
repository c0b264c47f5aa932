// korvane-sim: a host on the integrator's desk. It loads the very plug-in
// that goes into the building, feeds it a scenario in virtual time and shows
// what the configured mappers do.
#include <iostream>
#include <memory>

#include "simulator/report/AtomicFileWriter.h"
#include "simulator/load/BundledExamples.h"
#include "simulator/commands/CheckCommand.h"
#include "simulator/commands/CommandLine.h"
#include "simulator/load/ConfigLoader.h"
#include "simulator/report/CsvTraceWriter.h"
#include "simulator/model/Expectation.h"
#include "simulator/model/InputError.h"
#include "simulator/load/JsonDocument.h"
#include "simulator/run/PluginLibrary.h"
#include "simulator/report/ProgressLine.h"
#include "simulator/run/CycleLoop.h"
#include "simulator/load/ScenarioLoader.h"
#include "simulator/report/Summary.h"
#include "simulator/run/SupportCheck.h"
#include "simulator/report/SvgPlotWriter.h"
#include "simulator/commands/TestCommand.h"
#include "simulator/commands/VersionReport.h"

using namespace korvanesim;

namespace {

// The documents go once their records are built: a fleet's parsed JSON
// would otherwise stay for the whole run.
LoadedConfig loadConfigFrom(const boost::optional<std::string>& path) {
    JsonDocument document =
        path ? JsonDocument::fromFile(*path) : JsonDocument(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
    return loadConfig(document);
}

// A scenario that names its configuration runs against it unless --config says otherwise.
Scenario loadScenarioFrom(const Options& options, LoadedConfig& config) {
    JsonDocument document = options.scenario ? JsonDocument::fromFile(*options.scenario)
                                             : JsonDocument(BUNDLED_SCENARIO_NAME, BUNDLED_SCENARIO_TEXT);
    config = loadConfigFrom(options.config ? options.config : namedConfig(document));
    return loadScenario(document, config);
}

int run(const Options& options) {
    if (options.csv && options.plot && sameOutput(*options.csv, *options.plot)) {
        throw InputError("--csv and --plot name the same file " + *options.csv);
    }
    LoadedConfig config;
    Scenario scenario = loadScenarioFrom(options, config);
    // Only the scenario's checks needed these; the logics keep config.logic.
    config.types.clear();
    config.describedAt.clear();

    PluginLibrary library =
        options.library ? PluginLibrary::open(*options.library) : PluginLibrary::openDefault();
    requireSupported(*library.factory(), config);
    Simulation simulation(library, config, scenario);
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
        ProgressLine progress(wantsProgressLine(options.quiet, traceToStdout), scenario.cycles,
                              scenario.periodMs);
        simulation.run(sinks, progress);
    }
    if (plot) {
        plotFile->write(formatSvgPlot(*plot));
    }
    // A trace lost on standard output fails the run before any file is put in place.
    standardOutput.flush();
    files.commit();
    if (!options.quiet) {
        SummaryFacts facts{library, config,       scenario, simulation.report(LOG_LINES_SHOWN),
                           options, traceToStdout};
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
        std::cerr << "korvane-sim: " << line << "\n";
    }
    if (!failures.empty()) {
        std::cerr << "korvane-sim: " << failures.size() << " of " << scenario.expectations.size()
                  << " expectations failed\n";
    }
    return failures.empty() ? 0 : 1;
}

int check(const Options& options) {
    LoadedConfig config = loadConfigFrom(options.config);
    PluginLibrary library =
        options.library ? PluginLibrary::open(*options.library) : PluginLibrary::openDefault();
    requireSupported(*library.factory(), config);
    std::string report = checkConfiguration(library, config);
    OutputStream standardOutput(1, "standard output");
    standardOutput.write(report);
    standardOutput.flush();
    return 0;
}

int dispatch(const Options& options) {
    switch (options.command) {
    case Options::TEST:
        return runTests(options.test);
    case Options::CHECK:
        return check(options);
    case Options::RUN:
        break;
    }
    return run(options);
}

} // namespace

int main(int argc, char** argv) {
    occupyClosedStandardStreams();
    installOutputSignalHandlers();
    Options options;
    int exitCode = 0;
    if (!parseCommandLine(argc, argv, options, exitCode)) {
        return exitCode;
    }
    if (options.version) {
        std::cout << formatVersionReport(options.library) << std::flush;
        return 0;
    }
    try {
        return dispatch(options);
    } catch (const InputError& error) {
        std::cerr << "korvane-sim: " << error.what() << "\n";
        return 2;
    } catch (const OutputError& error) {
        std::cerr << "korvane-sim: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "korvane-sim: internal error: " << error.what() << "\n";
        return 1;
    }
}
