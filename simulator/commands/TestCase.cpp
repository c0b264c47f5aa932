/*
 * Takes one scenario from its files to a verdict: it loads the scenario and configuration,
 * simulates the plug-in, holds it to another plug-in or a stored trace when there is one, and
 * gathers counts, failures, notes and figures. Samples flow from the simulation, or from the
 * DiffRun around it, into the trace writer and the figures. Output files are staged and take their
 * place at commit, which for a blessed trace waits until the checks have passed. Exceptions end as
 * the result's error.
 */
#include "simulator/commands/TestCase.h"

#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "simulator/commands/DiffCommand.h"
#include "simulator/commands/RunCommand.h"
#include "simulator/commands/RunFigures.h"
#include "simulator/load/BundledExamples.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "hostkit/InputError.h"
#include "simulator/model/RunReport.h"
#include "hostkit/TimeFormat.h"
#include "hostkit/TrendFormat.h"
#include "simulator/load/TrendInput.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/CsvTraceWriter.h"
#include "simulator/report/TraceComparison.h"
#include "simulator/run/DiffRun.h"
#include "simulator/report/Summary.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "hostkit/PluginLibrary.h"
#include "simulator/run/ScenarioRun.h"
#include "hostkit/WallClock.h"

namespace korvanesim {

namespace {

bool isFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Why the reference is a recording rather than a trace, which blessing would
// replace with a trace of the recorded variables alone; empty when it is not.
std::string recordingReference(const Scenario& scenario) {
    struct stat reference;
    struct stat trend;
    // Comparing device and inode recognizes the recording through a link or another spelling of
    // its path.
    if (scenario.trend && ::stat(scenario.reference.c_str(), &reference) == 0 &&
        ::stat(scenario.trend->path.c_str(), &trend) == 0 && reference.st_dev == trend.st_dev &&
        reference.st_ino == trend.st_ino) {
        return "this scenario's recording (its /trend/file)";
    }
    // A trace begins with time_s; a record with its time and clock columns.
    const std::string header = korvanekit::recordHeader({});
    // One character more than the header is read, to tell the full header from a longer column
    // name that merely begins with it.
    std::string first(header.size() + 1, '\0');
    std::ifstream in(scenario.reference, std::ios::binary);
    in.read(&first[0], static_cast<std::streamsize>(first.size()));
    // A file shorter than the buffer leaves padding at the end, which is cut off here before
    // comparing.
    first.resize(static_cast<std::size_t>(in.gcount()));
    // If the header were "a,b", then "a,b" alone, "a,b,c" and "a,b" with a line end would match,
    // but "a,bc" would not.
    if (first.compare(0, header.size(), header) == 0 &&
        (first.size() == header.size() || std::string(",\r\n").find(first.back()) != std::string::npos)) {
        return "a korvane-gateway record (its header begins with " + header + ")";
    }
    return "";
}

std::string referenceLabel(const Scenario& scenario) {
    return scenario.referenceNamed ? "/reference (" + scenario.reference + ")"
                                   : "reference " + scenario.reference;
}

// What blessing did to the reference, from an exact comparison with the old one.
std::vector<std::string> blessingNotes(const Scenario& scenario, const TraceComparison* before) {
    // Null means there was no earlier trace to compare with, so the reference is new.
    if (before == nullptr) {
        return {"created " + scenario.reference + " (" + std::to_string(scenario.cycles) + " cycles)"};
    }
    std::vector<std::string> notes;
    for (const Divergence& d : before->divergences()) {
        // Relies on first being set whenever cycles lie outside, as it is dereferenced below.
        if (d.outside != 0) {
            notes.push_back("  " + d.name + ": " + std::to_string(d.outside) + " of " +
                            std::to_string(d.judged) + " cycles changed, the first at " +
                            korvanekit::formatSeconds(d.first->timeMs) + " s (was " +
                            (d.first->reference ? std::to_string(*d.first->reference) : std::string("none")) +
                            ", now " + std::to_string(d.first->value) + ")");
        }
    }
    if (notes.empty()) {
        return {"unchanged " + scenario.reference};
    }
    // The heading goes in last, because only after the loop is it known whether anything changed.
    notes.insert(notes.begin(), "changed " + scenario.reference + ":");
    return notes;
}

} // namespace

std::string caseDataFile(std::size_t index, const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    std::string stem = path.substr(path.find_last_of('/') + 1);
    if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".json") == 0) {
        stem.resize(stem.size() - 5);
    }
    // The number keeps apart scenarios that share a file name in different folders; index 0 gives
    // "1-".
    return std::to_string(index + 1) + "-" + stem + ".csv";
}

CaseResult runTestCase(const std::string& path, const korvanekit::PluginLibrary& library, const CaseOptions& options) {
    CaseResult result;
    result.path = path;
    double start = korvanekit::realSeconds();
    try {
        korvanekit::JsonDocument scenarioDocument = korvanekit::JsonDocument::fromFile(path, korvanekit::JsonDocument::REGULAR_FILE_ONLY);
        // The scenario names its configuration, so it is opened first, but it is loaded second,
        // because loadScenario needs the loaded configuration. With none named, the bundled one
        // serves.
        boost::optional<std::string> configPath = namedConfig(scenarioDocument);
        korvanekit::JsonDocument configDocument =
            configPath ? korvanekit::JsonDocument::fromFile(*configPath, korvanekit::JsonDocument::REGULAR_FILE_ONLY)
                       : korvanekit::JsonDocument(BUNDLED_CONFIG_NAME, BUNDLED_CONFIG_TEXT);
        korvanekit::LoadedConfig config = korvanekit::loadConfig(configDocument);
        Scenario scenario = loadScenario(scenarioDocument, config);
        ScenarioRun simulation(library, config, scenario);
        ExpectationEvaluator evaluator(scenario.expectations);
        // The evaluator is attached before the run, since its expectations are judged while the
        // simulation goes.
        simulation.judgeWith(evaluator);

        const bool haveReference = isFile(scenario.reference);
        // Only a reference the scenario names itself has to exist. Without a named one, a missing
        // file just means no comparison, and blessing is about to create it.
        if (scenario.referenceNamed && !haveReference && !options.bless) {
            throw korvanekit::InputError(scenario.fileName + ": /reference: " + scenario.reference +
                             " does not exist; korvane-sim test --bless records it");
        }
        // Checked before the reference is opened for writing, so a recording is refused while
        // still untouched.
        const std::string recording = options.bless && haveReference ? recordingReference(scenario) : "";
        if (!recording.empty()) {
            throw korvanekit::InputError(scenario.fileName + ": /reference: " + scenario.reference + " is " +
                                         recording + ", not a trace: --bless would replace it with this run's "
                                         "trace, so it is left as it is; name another file as the reference");
        }
        std::unique_ptr<ScenarioRun> againstRun;
        std::unique_ptr<DiffRun> diff;
        std::string diffLabel;
        // Another plug-in takes precedence over a stored trace. It runs the same configuration and
        // scenario, so differences come from the plug-ins.
        if (options.against) {
            againstRun.reset(new ScenarioRun(*options.against, config, scenario));
            diff.reset(new DiffRun(simulation, tolerancesOf(scenario, options.tolerance)));
            diff->against(*againstRun);
            diffLabel = "--against " + options.against->path();
        } else if (haveReference) {
            // Blessing reports every change, tolerated or not.
            diff.reset(new DiffRun(simulation, options.bless ? std::vector<Tolerance>(scenario.record.size())
                                                             : tolerancesOf(scenario, options.tolerance)));
            diff->againstTrace(scenario.reference);
            diffLabel = referenceLabel(scenario);
        }
        // Staging lets the old reference be compared while its replacement is being written.
        AtomicFileWriter files;
        std::unique_ptr<CsvTraceWriter> blessed;
        if (options.bless) {
            blessed.reset(new CsvTraceWriter(files.open(scenario.reference), simulation.layout(), 0));
        }
        std::vector<TraceSink*> sinks;
        if (blessed) {
            sinks.push_back(blessed.get());
        }
        // The page's figures: the run beside its reference when there is one.
        AtomicFileWriter figureFiles;
        std::unique_ptr<RunFigures> figures;
        if (!options.figuresDir.empty()) {
            figures.reset(new RunFigures(simulation.layout(),
                                         diff ? (options.against ? "against" : "reference") : "",
                                         tolerancesOf(scenario, options.tolerance),
                                         &figureFiles.open(options.figuresDir + "/" + options.dataFile)));
            // Compared figures need the samples of both sides, so they attach through the overlay;
            // otherwise they are one more sink of the run. The blessed trace stays in the plain
            // sinks either way, as its layout has the run's series alone.
            if (diff) {
                diff->overlay(figures->sink());
            } else {
                sinks.push_back(&figures->sink());
            }
        }
        // The DiffRun drives the simulation it was given, so one of the two is started, not both.
        if (diff) {
            diff->run(sinks, {});
        } else {
            simulation.run(sinks, {});
        }
        if (figures) {
            // Blessing judges no divergence: it records them.
            const TraceComparison* judged = diff && !options.bless ? &diff->comparison() : nullptr;
            // Comes after the run, when the layout has all its events and failures as markers.
            figures->finish(simulation.layout(), judged);
            result.figures = figures->figures(judged);
            // This data has a writer of its own, so it is committed even when the blessed trace is
            // not.
            figureFiles.commit();
            result.dataFile = options.dataFile;
        }
        result.expectations = evaluator.expectations().size();
        result.failures = failureLines(scenario.fileName, evaluator);
        // Each instance that threw counts as one more check, failed.
        for (const std::string& line : simulation.logicFailures()) {
            result.failures.push_back(scenario.fileName + ": " + line);
            ++result.expectations;
        }
        // At this point the failures come from expectations and from instances that threw.
        // Divergences are not among them, so a changed trace does not stop the blessing it is
        // meant for.
        if (options.bless && result.failures.empty()) {
            files.commit();
            result.notes = blessingNotes(scenario, diff ? &diff->comparison() : nullptr);
        } else if (options.bless) {
            result.notes = {"not blessed, for it fails: " + scenario.reference +
                            " stays as it was"};
        } else if (diff) {
            std::vector<std::string> lines =
                formatDivergences(diff->comparison(), options.against ? "against" : "reference");
            // Line i describes divergence i, so the filter can use the same index for both. These
            // failures are appended after the others, which lets diverging count them from the end
            // of the list.
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (diff->comparison().divergences()[i].outside != 0) {
                    result.failures.push_back(scenario.fileName + ": " + diffLabel + ": " + lines[i]);
                    ++result.diverging;
                }
            }
        }
        // Set while blessing too, whenever an old trace was there to compare with.
        if (diff) {
            result.compared = scenario.record.size();
        }
        LibraryFacts plugin = libraryFacts(library);
        RunReport report = simulation.report(LOG_LINES_SHOWN);
        SummaryOutputs noOutputs;
        result.summary = formatSummary(SummaryFacts{plugin, config, scenario, report, noOutputs, false});
    } catch (const korvanekit::InputError& error) {
        // Handlers are tried in order: refusals and output errors come before the general one, so
        // their message goes out without the "internal error" prefix.
        result.error = error.what();
    } catch (const korvanekit::OutputError& error) {
        result.error = error.what();
    } catch (const std::exception& error) {
        result.error = std::string("internal error: ") + error.what();
    } catch (...) {
        // A plug-in can throw a value of any type, and this keeps it from ending the other
        // scenarios' run.
        result.error = path + ": the library threw an exception that is not a std::exception";
    }
    // Taken after the handlers, so a scenario that ended in an error has its time as well.
    result.seconds = korvanekit::realSeconds() - start;
    return result;
}

} // namespace korvanesim
