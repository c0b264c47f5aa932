// korvane-sim: a host on the integrator's desk. It loads the very plug-in
// that goes into the building, feeds it a scenario in virtual time and shows
// what the configured mappers do.
#include <iostream>

#include "simulator/commands/CheckCommand.h"
#include "simulator/commands/CommandLine.h"
#include "simulator/commands/DiffCommand.h"
#include "simulator/commands/RunCommand.h"
#include "simulator/commands/TestCommand.h"
#include "simulator/commands/TrendCommand.h"
#include "simulator/commands/ReportCommand.h"
#include "simulator/commands/VersionReport.h"
#include "hostkit/InputError.h"
#include "simulator/report/OutputSignals.h"
#include "simulator/report/TerminalText.h"

using namespace korvanesim;

namespace {

// Hands the parsed options to the chosen command and returns its exit code unchanged. Whatever a
// command throws passes through to the handlers in main.
int dispatch(const Options& options) {
    switch (options.command) {
    case Options::TEST:
        return runTests(options.test);
    case Options::CHECK:
        return runCheck(options);
    case Options::DIFF:
        return runDiff(options);
    case Options::REPORT_MERGE:
        return runReportMerge(options.mergeInputs, options.mergeOutput);
    case Options::TREND:
        return runTrend(options);
    // RUN leaves the switch for the call below it, so the function ends in a scenario run for any
    // value without a case of its own.
    case Options::RUN:
        break;
    }
    return runScenario(options);
}

} // namespace

int main(int argc, char** argv) {
    // A newly opened file takes the lowest free descriptor, so this must come before any output is
    // opened: a file given number 1 or 2 would receive the text meant for that stream.
    occupyClosedStandardStreams();
    // Must be in place before a command stages its outputs, or a signal would leave their
    // temporary files behind.
    installOutputSignalHandlers();
    Options options;
    int exitCode = 0;
    // On false the run ends with the code the parser stored, which is 0 unless it set another.
    if (!parseCommandLine(argc, argv, options, exitCode)) {
        return exitCode;
    }
    if (options.version) {
        std::cout << formatVersionReport(options.library) << std::flush;
        return 0;
    }
    try {
        return dispatch(options);
    } catch (const korvanekit::InputError& error) {
        std::cerr << "korvane-sim: " << terminalText(error.what()) << "\n";
        // Exit code 2 is kept for input errors; failed outputs and internal errors both give 1.
        return 2;
    } catch (const korvanekit::OutputError& error) {
        std::cerr << "korvane-sim: " << terminalText(error.what()) << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "korvane-sim: internal error: " << terminalText(error.what()) << "\n";
        return 1;
    }
}
