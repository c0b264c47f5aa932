// korvane-sim: a host on the integrator's desk. It loads the very plug-in
// that goes into the building, feeds it a scenario in virtual time and shows
// what the configured mappers do.
#include <iostream>

#include "simulator/AtomicFileWriter.h"
#include "simulator/BundledExamples.h"
#include "simulator/CommandLine.h"
#include "simulator/ConfigLoader.h"
#include "simulator/CsvTraceWriter.h"
#include "simulator/InputError.h"
#include "simulator/JsonDocument.h"
#include "simulator/PluginLibrary.h"
#include "simulator/Runner.h"
#include "simulator/ScenarioLoader.h"
#include "simulator/Summary.h"
#include "simulator/SupportCheck.h"
#include "simulator/SvgPlotWriter.h"

using namespace korvanesim;

namespace {

int run(const Options& options) {
    if (options.csv && options.plot && *options.csv == *options.plot) {
        throw InputError("--csv and --plot name the same file " + *options.csv);
    }
    JsonDocument configDocument = options.config ? JsonDocument::fromFile(*options.config)
                                                 : JsonDocument(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
    LoadedConfig config = loadConfig(configDocument);
    JsonDocument scenarioDocument = options.scenario
                                        ? JsonDocument::fromFile(*options.scenario)
                                        : JsonDocument(BUNDLED_SCENARIO_NAME, BUNDLED_SCENARIO_TEXT);
    Scenario scenario = loadScenario(scenarioDocument, config);

    PluginLibrary library =
        options.library ? PluginLibrary::open(*options.library) : PluginLibrary::openDefault();
    requireSupported(*library.factory(), config);

    RunReport report = runScenario(library, config, scenario);

    bool traceToStdout = (options.csv && *options.csv == "-") || (!options.csv && !options.plot);
    std::string csv = formatCsvTrace(report.trace);
    AtomicFileWriter files;
    if (options.csv && *options.csv != "-") {
        files.stage(*options.csv, csv);
    }
    if (options.plot) {
        files.stage(*options.plot, formatSvgPlot(report.trace));
    }
    files.commit();
    if (traceToStdout) {
        std::cout << csv << std::flush;
    }
    if (!options.quiet) {
        SummaryFacts facts{library, config, scenario, report, options, traceToStdout};
        (traceToStdout ? std::cerr : std::cout) << formatSummary(facts) << std::flush;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    int exitCode = 0;
    if (!parseCommandLine(argc, argv, options, exitCode)) {
        return exitCode;
    }
    try {
        return run(options);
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
