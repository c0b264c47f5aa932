#include "simulator/commands/CommandLine.h"

#include <cmath>
#include <iostream>

#include <CLI/CLI.hpp>

namespace korvanesim {

bool parseCommandLine(int argc, char** argv, Options& options, int& exitCode) {
    CLI::App app{
        "korvane-sim: runs the Korvane plug-in against a configuration and a scenario in "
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
    CLI::Option* plotOption =
        app.add_option("--plot", plot, "write an SVG line chart of the trace")->type_name("FILE.svg");
    double everySeconds = 0;
    CLI::Option* everyOption =
        app.add_option("--every", everySeconds,
                       "thin the CSV trace to one row per SECONDS of virtual time: the last cycle of each "
                       "interval, with its own time")
            ->type_name("SECONDS");
    app.add_flag("--quiet,-q", options.quiet, "print no summary and no progress line");
    app.add_flag("--version", options.version,
                 "print korvane-sim's version and that of the plug-in it loads (see --library), then stop");

    CLI::App* test = app.add_subcommand(
        "test",
        "run scenarios as tests: each a test case, each of its \"expect\" checks an assertion; "
        "exit 0 when all pass, 1 when any fails, 2 when a file is bad");
    test->add_option("paths", options.test.paths,
                     "scenario files, or folders to search for files whose names end in scenario.json")
        ->required()
        ->type_name("PATH");
    std::string testLibrary;
    CLI::Option* testLibraryOption =
        test->add_option("--library", testLibrary,
                         "plug-in to load; default: libKorvane.so beside korvane-sim")
            ->type_name("PATH");
    test->add_option("--jobs,-j", options.test.jobs, "scenarios run at once; default: one per core")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    std::string junit;
    CLI::Option* junitOption =
        test->add_option("--junit", junit, "write a JUnit XML report for CI servers")->type_name("FILE");

    CLI::App* check =
        app.add_subcommand("check",
                           "load the library, have it create every instance of a configuration, and show the "
                           "bindings, settings and alerts; exit 0, or 2 with the message a run would give");
    std::string checkConfig;
    check->add_option("--config", checkConfig, "logic configuration (JSON)")->required()->type_name("FILE");
    std::string checkLibrary;
    CLI::Option* checkLibraryOption =
        check
            ->add_option("--library", checkLibrary,
                         "plug-in to load; default: libKorvane.so beside korvane-sim")
            ->type_name("PATH");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        exitCode = app.exit(help);
        return false;
    } catch (const CLI::ParseError& error) {
        std::cerr << "korvane-sim: " << error.what() << "\nRun with --help for the options.\n";
        exitCode = 2;
        return false;
    }
    if (test->parsed() || check->parsed()) {
        for (CLI::Option* runOption : {configOption, scenarioOption, csvOption, plotOption, everyOption}) {
            if (*runOption) {
                std::cerr << "korvane-sim: " << runOption->get_name() << " is an option of a run, not of "
                          << (test->parsed() ? "test" : "check") << "\nRun with --help for the options.\n";
                exitCode = 2;
                return false;
            }
        }
        // --library may stand before the command too.
        if (*libraryOption) {
            options.library = library;
        }
        if (test->parsed()) {
            options.command = Options::TEST;
            options.test.library =
                *testLibraryOption ? boost::optional<std::string>(testLibrary) : options.library;
            if (*junitOption) {
                options.test.junit = junit;
            }
        } else {
            options.command = Options::CHECK;
            options.config = checkConfig;
            if (*checkLibraryOption) {
                options.library = checkLibrary;
            }
        }
        return true;
    }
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
    if (*everyOption) {
        double ms = everySeconds * 1000;
        // Up to 10^9 s, like a run's virtual time; no interval arithmetic can overflow.
        if (!(ms >= 1 && ms <= 1e12) || std::fabs(ms - std::round(ms)) > 1e-6) {
            std::cerr << "korvane-sim: --every " << everyOption->as<std::string>()
                      << ": expected seconds in whole milliseconds, from 0.001 to 1000000000\n";
            exitCode = 2;
            return false;
        }
        options.everyMs = std::llround(ms);
        if (options.plot && !options.csv) {
            std::cerr << "korvane-sim: --every thins the CSV trace, and only a --plot is written "
                         "(add --csv FILE, or --csv - for standard output)\n";
            exitCode = 2;
            return false;
        }
    }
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
