/*
 * Declares the program's options and commands with CLI11, parses argv and turns the result into
 * Options; checks that span several options are done by hand after the parse. Some options write
 * straight into Options, while those whose absence matters go into a local first and are copied
 * according to whether the CLI::Option was given. After the parse, control takes one branch by
 * command: report merge, trend, then test, diff or check, and otherwise a plain run. Refusals
 * print to standard error, set exitCode to 2 and return false.
 */
#include "simulator/commands/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

namespace korvanesim {

namespace {

// The tolerances test and diff both take, read by the same code further down.
CLI::Option* addToleranceOptions(CLI::App* command, std::vector<std::string>& tolerances, double& timeTolerance) {
    // Both variables are bound by reference, so the caller's must live until the parse is over.
    // TakeAll keeps every value when the option is repeated, so --tolerance 2 --tolerance 5%
    // yields both texts. The returned option lets the caller tell a --time-tolerance of 0 from
    // none at all.
    command
        ->add_option("--tolerance", tolerances,
                     "around the reference: VALUE in the variable's unit, or P% of the reference's magnitude; "
                     "both may be given; default: exact")
        ->type_name("VALUE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return command->add_option("--time-tolerance", timeTolerance, "how early or late a value may come")
        ->type_name("SECONDS");
}

} // namespace

// Returns true when options is ready to use; exitCode is then left untouched. On false the caller
// should stop with exitCode, and options may be partly filled, since the parser writes into it
// before the later checks run.
bool parseCommandLine(int argc, char** argv, Options& options, int& exitCode) {
    CLI::App app{
        "korvane-sim: runs the Korvane plug-in against a configuration and a scenario in "
        "virtual time and writes the trace (CSV) and a plot (SVG).\n"
        "Without --config and --scenario it runs the bundled default scenario.",
        "korvane-sim"};
    // CLI11 keeps references to these locals and fills them during app.parse. An empty string
    // cannot tell a missing option from one given as empty, which is why the CLI::Option pointers
    // are kept as well; app owns them.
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
    // Only a flag here: the parse and the checks below go on as for a run, so options.library is
    // filled as well when --library is given.
    app.add_flag("--version", options.version,
                 "print korvane-sim's version and that of the plug-in it loads (see --library), then stop");

    CLI::App* test = app.add_subcommand(
        "test",
        "run scenarios as tests: each a test case, each of its \"expect\" checks an assertion; "
        "exit 0 when all pass, 1 when any fails, 2 when a file is bad");
    // CLI11 enforces required() on a command's options only when that command is given, so a plain
    // run needs no paths.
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
        ->check(CLI::Validator(
            [](std::string& value) {
                // An empty string accepts the value, anything else is the error message. The first
                // test refuses signs, points and letters, the second refuses an empty text and
                // zeros alone: 12 passes, while 0, 00, -1 and 1.5 do not.
                return value.find_first_not_of("0123456789") == std::string::npos &&
                               value.find_first_not_of('0') != std::string::npos
                           ? std::string()
                           : "expected a whole number of scenarios, 1 or more, not " + value;
            },
            ""));
    test->add_option("--timeout", options.test.timeoutSeconds,
                     "end a scenario that runs longer than SECONDS of wall-clock time and report it as an "
                     "ERROR; 0: no limit; default: " +
                         std::to_string(static_cast<int>(TestOptions::DEFAULT_TIMEOUT_SECONDS)))
        ->type_name("SECONDS")
        ->check(CLI::Validator(
            [](std::string& value) {
                char* end = nullptr;
                double seconds = std::strtod(value.c_str(), &end);
                // The empty text needs its own test because strtod returns 0 for it with end at
                // the terminator, which would pass as no limit. The test of *end refuses trailing
                // text such as 5s; NaN fails seconds >= 0 and infinity fails the upper bound.
                return !value.empty() && *end == '\0' && seconds >= 0 && seconds <= 1e9
                           ? std::string()
                           : "expected seconds from 0 (no limit) to 1000000000, not " + value;
            },
            ""));
    std::string junit;
    CLI::Option* junitOption =
        test->add_option("--junit", junit, "write a JUnit XML report for CI servers")->type_name("FILE");
    std::string testHtml;
    CLI::Option* testHtmlOption =
        test->add_option("--html", testHtml,
                         "write a self-contained page (index.html): the verdict, the builds and each scenario's "
                         "result and failures")
            ->type_name("DIR");

    std::string against;
    CLI::Option* againstOption =
        test->add_option("--against", against,
                         "also run each scenario on this plug-in, in lockstep on a host of its own; a "
                         "divergence of a recorded variable beyond the tolerance fails the scenario")
            ->type_name("OLD.so");
    test->add_flag("--bless", options.test.bless,
                   "record each scenario's trace as its reference (its \"reference\" file, or "
                   "NAME-scenario.trace.csv beside it) and say which were created or changed");
    // Kept as text: neither the K/N form nor the KORVANE_SHARD variable is looked at here.
    std::string shard;
    CLI::Option* shardOption =
        test->add_option("--shard", shard,
                         "run only part K of N of the scenarios found (from 1 to N), chosen by their paths "
                         "relative to the folders given; default: KORVANE_SHARD, else all")
            ->type_name("K/N");
    std::vector<std::string> testTolerances;
    double testTimeTolerance = 0;
    CLI::Option* testTimeToleranceOption = addToleranceOptions(test, testTolerances, testTimeTolerance);

    CLI::App* diff = app.add_subcommand(
        "diff",
        "run one scenario on two plug-ins, each on a host of its own, or on one against a stored trace, "
        "and compare every recorded variable cycle by cycle; exit 0 when within the tolerance, 1 when "
        "not, 2 for bad input");
    std::string diffAgainst, diffAgainstConfig, diffReference, diffConfig, diffScenario, diffLibrary,
        diffPlot;
    CLI::Option* diffAgainstOption =
        diff->add_option("--against", diffAgainst, "the plug-in to compare with (its last release)")
            ->type_name("OLD.so");
    CLI::Option* diffAgainstConfigOption =
        diff->add_option("--against-config", diffAgainstConfig,
                         "the old plug-in's configuration, when it differs (the version its header names)")
            ->type_name("FILE");
    CLI::Option* diffReferenceOption =
        diff->add_option("--reference", diffReference,
                         "compare with this stored trace (korvane-sim's CSV) instead of a second plug-in")
            ->type_name("TRACE.csv");
    CLI::Option* diffLibraryOption =
        diff->add_option("--library", diffLibrary,
                         "the new plug-in; default: libKorvane.so beside korvane-sim")
            ->type_name("NEW.so");
    CLI::Option* diffConfigOption =
        diff->add_option("--config", diffConfig, "logic configuration (JSON); default: the scenario's")
            ->type_name("FILE");
    CLI::Option* diffScenarioOption =
        diff->add_option("--scenario", diffScenario, "scenario (JSON); default: the bundled one")
            ->type_name("FILE");
    std::vector<std::string> diffTolerances;
    double diffTimeTolerance = 0;
    CLI::Option* diffTimeToleranceOption = addToleranceOptions(diff, diffTolerances, diffTimeTolerance);
    CLI::Option* diffPlotOption =
        diff->add_option("--plot", diffPlot, "write an SVG chart of both traces with the divergences marked")
            ->type_name("FILE.svg");
    std::string diffHtml;
    CLI::Option* diffHtmlOption =
        diff->add_option("--html", diffHtml,
                         "write a self-contained page (index.html) with both builds, the divergences and a "
                         "deviation panel per diverging variable, and every cycle of both runs (diff.csv)")
            ->type_name("DIR");
    // Separate from options.quiet, which belongs to a --quiet before the command; the diff branch
    // joins the two.
    bool diffQuiet = false;
    diff->add_flag("--quiet,-q", diffQuiet, "print only the divergences");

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
    CLI::App* trend = app.add_subcommand(
        "trend",
        "tell what a recording (a trend CSV file) holds, without running anything: the header line taken, "
        "the dialect, the time form and span, and each column or point with its count, lowest and highest "
        "value and the texts met; exit 0, or 2 when the file cannot be read to its end or the replay "
        "would refuse it");
    trend->add_option("file", options.trendFile, "the recording")->required()->type_name("FILE");
    std::string trendScenario;
    CLI::Option* trendScenarioOption =
        trend
            ->add_option("--scenario", trendScenario,
                         "read the file with this scenario's trend settings and mappings, and list the "
                         "refusals its replay would give; without it, the file's form is guessed")
            ->type_name("FILE");
    CLI::App* report = app.add_subcommand("report", "work with test reports");
    CLI::App* merge = report->add_subcommand(
        "merge", "merge the JUnit reports of a sharded test run into the one a single run writes");
    merge->add_option("reports", options.mergeInputs, "the shards' --junit files")->required()->type_name("FILE");
    merge->add_option("--junit", options.mergeOutput, "the merged report")->required()->type_name("FILE");
    // report does nothing by itself, so without merge the parse fails.
    report->require_subcommand(1);
    try {
        // CLI11 reports --help by throwing CLI::Success, which derives from CLI::ParseError and so
        // must be caught first. app.exit then prints the help and returns 0. Real errors end with
        // 2 instead of CLI11's own exit codes.
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        exitCode = app.exit(help);
        return false;
    } catch (const CLI::ParseError& error) {
        std::cerr << "korvane-sim: " << error.what() << "\nRun with --help for the options.\n";
        exitCode = 2;
        return false;
    }
    // Always returns false, so that a check can report and leave in one statement, return
    // usage(...).
    auto usage = [&exitCode](const std::string& message) {
        std::cerr << "korvane-sim: " << message << "\nRun with --help for the options.\n";
        exitCode = 2;
        return false;
    };
    // At most one absolute and one relative part.
    auto readTolerances = [&usage](const std::vector<std::string>& texts, bool timeGiven, double seconds,
                                   Tolerance& tolerance) {
        // One flag per kind, so 2 and 5% together are accepted, while 2 and 3, or 5% and 10%, are
        // refused at the second text. The test for an empty text below comes before back(), which
        // is undefined on an empty string.
        bool absolute = false, relative = false;
        for (const std::string& text : texts) {
            std::string why;
            bool isRelative = !text.empty() && text.back() == '%';
            if (!readTolerance(text, tolerance, why)) {
                return usage(why);
            }
            if ((isRelative ? relative : absolute)) {
                return usage("--tolerance " + text + ": give at most one value and one percentage");
            }
            (isRelative ? relative : absolute) = true;
        }
        // Without the option, tolerance.timeMs keeps the value it came with.
        if (timeGiven) {
            double ms = seconds * 1000;
            // The range test is negated so that NaN, for which both comparisons are false, is
            // refused too; the upper bound keeps llround within long long. The slack of 1e-6
            // absorbs binary rounding: 1.005 s may come out a hair off 1005 ms and still counts as
            // whole, while 0.0005 s gives 0.5 ms and is refused.
            if (!(ms >= 0 && ms <= 1e12) || std::fabs(ms - std::round(ms)) > 1e-6) {
                return usage("--time-tolerance: expected seconds in whole milliseconds, 0 or more");
            }
            tolerance.timeMs = std::llround(ms);
        }
        return true;
    };
    // The parser has already put the inputs and the output into options, so the command is all
    // that remains to set.
    if (merge->parsed()) {
        options.command = Options::REPORT_MERGE;
        return true;
    }
    if (trend->parsed()) {
        // The run's options are declared on app and can stand before the command name, where the
        // parser accepts them. They are refused here, because otherwise they would be dropped
        // without a word. --library is in this list too, as trend only reads a recording.
        for (CLI::Option* runOption : {configOption, scenarioOption, csvOption, plotOption, everyOption, libraryOption}) {
            if (*runOption) {
                return usage(runOption->get_name() + " is an option of a run, not of trend");
            }
        }
        options.command = Options::TREND;
        if (*trendScenarioOption) {
            options.scenario = trendScenario;
        }
        return true;
    }
    if (test->parsed() || check->parsed() || diff->parsed()) {
        const char* command = test->parsed() ? "test" : check->parsed() ? "check" : "diff";
        // As for trend, but --library is left out of the list, since all three commands work with
        // a plug-in.
        for (CLI::Option* runOption : {configOption, scenarioOption, csvOption, plotOption, everyOption}) {
            if (*runOption) {
                return usage(runOption->get_name() + " is an option of a run, not of " + command);
            }
        }
        // --library may stand before the command too.
        if (*libraryOption) {
            options.library = library;
        }
        if (test->parsed()) {
            options.command = Options::TEST;
            // A --library after test wins over one before it: with --library a.so test --library
            // b.so the tests get b.so, and options.library stays a.so. With neither, test.library
            // takes over options.library as the caller passed it.
            options.test.library =
                *testLibraryOption ? boost::optional<std::string>(testLibrary) : options.library;
            if (*junitOption) {
                options.test.junit = junit;
            }
            if (*testHtmlOption) {
                options.test.html = testHtml;
            }
            if (*againstOption) {
                options.test.against = against;
            }
            if (*shardOption) {
                options.test.shard = shard;
            }
            if (!readTolerances(testTolerances, testTimeToleranceOption->count() > 0, testTimeTolerance,
                                options.test.tolerance)) {
                return false;
            }
        } else if (diff->parsed()) {
            options.command = Options::DIFF;
            // The two are equal when both are given or neither is, so one comparison refuses both
            // cases.
            if (static_cast<bool>(*diffAgainstOption) == static_cast<bool>(*diffReferenceOption)) {
                return usage("diff needs exactly one of --against OLD.so and --reference TRACE.csv");
            }
            if (*diffAgainstConfigOption && !*diffAgainstOption) {
                return usage(
                    "--against-config is the configuration of the --against plug-in, which is not given");
            }
            if (*diffConfigOption && !*diffScenarioOption) {
                return usage("--config " + diffConfig +
                             " needs a --scenario too (the bundled scenario is written for the bundled "
                             "configuration)");
            }
            // Turns an option and its bound text into an optional: none when it was not given, so
            // the assignments below also clear what the field held before.
            auto take = [](const CLI::Option* option, const std::string& value) {
                return *option ? boost::optional<std::string>(value) : boost::none;
            };
            options.diff.against = take(diffAgainstOption, diffAgainst);
            options.diff.againstConfig = take(diffAgainstConfigOption, diffAgainstConfig);
            options.diff.reference = take(diffReferenceOption, diffReference);
            options.config = take(diffConfigOption, diffConfig);
            options.scenario = take(diffScenarioOption, diffScenario);
            options.plot = take(diffPlotOption, diffPlot);
            options.diff.html = take(diffHtmlOption, diffHtml);
            // Not done with take, which would put none in place of a --library given before diff.
            if (*diffLibraryOption) {
                options.library = diffLibrary;
            }
            options.quiet = options.quiet || diffQuiet;
            if (!readTolerances(diffTolerances, diffTimeToleranceOption->count() > 0, diffTimeTolerance,
                                options.diff.tolerance)) {
                return false;
            }
        } else {
            options.command = Options::CHECK;
            // Set without a test, as the parser refuses check without --config.
            options.config = checkConfig;
            if (*checkLibraryOption) {
                options.library = checkLibrary;
            }
        }
        return true;
    }
    // A plain run from here on. options.command is not assigned, so it keeps the value the caller
    // passed in. With neither --csv nor --plot both fields stay as they were; the default of
    // standard output is not applied here.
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
        // Checked as the time tolerance is, but from 1 ms up, so an interval of 0 is refused,
        // while 0.5 gives 500 ms.
        double ms = everySeconds * 1000;
        // Up to 10^9 s, like a run's virtual time; no interval arithmetic can overflow.
        if (!(ms >= 1 && ms <= 1e12) || std::fabs(ms - std::round(ms)) > 1e-6) {
            // The message quotes the argument as it was typed, not the double parsed from it.
            std::cerr << "korvane-sim: --every " << everyOption->as<std::string>()
                      << ": expected seconds in whole milliseconds, from 0.001 to 1000000000\n";
            exitCode = 2;
            return false;
        }
        options.everyMs = std::llround(ms);
        // Needs options.csv and options.plot to be filled, as they are above. --every with neither
        // of them is accepted, as the CSV trace then goes to standard output.
        if (options.plot && !options.csv) {
            std::cerr << "korvane-sim: --every thins the CSV trace, and only a --plot is written "
                         "(add --csv FILE, or --csv - for standard output)\n";
            exitCode = 2;
            return false;
        }
    }
    // The other way round passes: a --scenario without --config is not refused here.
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
