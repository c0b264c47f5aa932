#include "simulator/commands/TestCase.h"

#include "simulator/commands/RunCommand.h"
#include "simulator/load/BundledExamples.h"
#include "simulator/load/ConfigLoader.h"
#include "simulator/load/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "simulator/model/InputError.h"
#include "simulator/model/RunReport.h"
#include "simulator/report/Summary.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "simulator/run/PluginLibrary.h"
#include "simulator/run/ScenarioRun.h"
#include "simulator/run/WallClock.h"

namespace korvanesim {

CaseResult runTestCase(const std::string& path, const PluginLibrary& library) {
    CaseResult result;
    result.path = path;
    double start = realSeconds();
    try {
        JsonDocument scenarioDocument = JsonDocument::fromFile(path);
        boost::optional<std::string> configPath = namedConfig(scenarioDocument);
        JsonDocument configDocument = configPath ? JsonDocument::fromFile(*configPath)
                                                 : JsonDocument(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
        LoadedConfig config = loadConfig(configDocument);
        Scenario scenario = loadScenario(scenarioDocument, config);
        ScenarioRun simulation(library, config, scenario);
        ExpectationEvaluator evaluator(scenario.expectations);
        simulation.judgeWith(evaluator);
        simulation.run({}, {});
        result.expectations = evaluator.expectations().size();
        result.failures = failureLines(scenario.fileName, evaluator);
        LibraryFacts plugin = libraryFacts(library);
        RunReport report = simulation.report(LOG_LINES_SHOWN);
        SummaryOutputs noOutputs;
        result.summary = formatSummary(SummaryFacts{plugin, config, scenario, report, noOutputs, false});
    } catch (const InputError& error) {
        result.error = error.what();
    } catch (const std::exception& error) {
        result.error = std::string("internal error: ") + error.what();
    }
    result.seconds = realSeconds() - start;
    return result;
}

} // namespace korvanesim
