/*
 * Parses the arguments with CLI11 into local strings and then copies over those options that were
 * given, so an absent option leaves its field in options as the caller had it. A false return
 * tells the caller to stop with exitCode: a request for help ends with the code CLI11 picks, while
 * a parse error or a refused combination prints to standard error and gives 2. On success exitCode
 * is not written.
 */
#include "simulator/CommandLine.h"

#include <iostream>

#include <CLI/CLI.hpp>

namespace korvanesim {

bool parseCommandLine(int argc, char** argv, Options& options, int& exitCode) {
    CLI::App app{"korvane-sim: runs the Korvane plug-in against a configuration and a scenario in "
                 "virtual time and writes the trace (CSV) and a plot (SVG).\n"
                 "Without --config and --scenario it runs the bundled default scenario.",
                 "korvane-sim"};
    std::string config;
    std::string scenario;
    std::string library;
    std::string csv;
    std::string plot;
    CLI::Option* configOption =
        app.add_option("--config", config, "logic configuration (JSON); default: the bundled one")
            ->type_name("FILE");
    CLI::Option* scenarioOption =
        app.add_option("--scenario", scenario,
                       "scenario (JSON); default: the bundled one, which needs the bundled configuration")
            ->type_name("FILE");
    CLI::Option* libraryOption =
        app.add_option("--library", library, "plug-in to load; default: libKorvane.so beside korvane-sim")
            ->type_name("PATH");
    CLI::Option* csvOption =
        app.add_option("--csv", csv,
                       "write the trace here ('-' for standard output); without --csv and --plot the "
                       "trace goes to standard output")
            ->type_name("FILE");
    CLI::Option* plotOption = app.add_option("--plot", plot, "write an SVG line chart of the trace")
                                  ->type_name("FILE.svg");
    app.add_flag("--quiet,-q", options.quiet, "print no summary");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        // Help arrives as an exception too; exit() prints the text and returns the code. Success
        // derives from ParseError, so its handler has to stay first.
        exitCode = app.exit(help);
        return false;
    } catch (const CLI::ParseError& error) {
        std::cerr << "korvane-sim: " << error.what() << "\nRun with --help for the options.\n";
        exitCode = 2;
        return false;
    }
    // An option tests true when it appeared on the command line, so the check does not depend on
    // the string's content.
    if (*configOption) {
        options.config = config;
    }
    if (*scenarioOption) {
        options.scenario = scenario;
    }
    if (*libraryOption) {
        options.library = library;
    }
    if (*csvOption) {
        options.csv = csv;
    }
    if (*plotOption) {
        options.plot = plot;
    }
    // The reverse passes: --scenario alone leaves options.config unchanged.
    if (options.config && !options.scenario) {
        std::cerr << "korvane-sim: --config " << config
                  << " needs a --scenario too (the bundled scenario is written for the bundled "
                     "configuration)\n";
        exitCode = 2;
        return false;
    }
    return true;
}

} // namespace korvanesim
