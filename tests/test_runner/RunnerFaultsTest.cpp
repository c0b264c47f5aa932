// korvane-sim test, check and run when things go wrong around them: a
// signal or a vanished reader, a scenario that never ends, odd files and
// folders, a report that cannot be written and a plug-in that throws what
// is no std::exception. Run as subprocesses, against the real plug-in or
// the real plug-in wrapped by one that misbehaves on request.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "SimulatorProcess.h"
#include "XmlCheck.h"

using namespace simtest;
namespace fs = std::filesystem;

namespace {

// Runs korvane-sim as a child process under faults and compares exit statuses, messages and
// leftover processes with exact expectations. A test builds a Site of scenario and configuration
// files, and the text in a configuration's description picks the fault the wrapping library
// commits. Tests that must act during a run start the child by hand and find its hung workers
// through files named hung-<pid> in the site; the others wait for the finished result.
// KORVANE_ROGUE_DIR has to be set before the child starts, since the child inherits it.
const char* const ROGUE = KORVANE_ROGUE_LIBRARY;

// The default configuration, its header description asking the wrapper for a fault.
std::string rogueConfig(const std::string& fault) {
    std::string config = readFile(examplePath("default-config.json"));
    // The pattern ends at the next quote, so a match cannot run on into the following fields. The
    // fault text becomes part of a regex replacement and of a JSON string, so it must hold no $,
    // quote or backslash.
    std::regex description("\"description\": \"[^\"]*\"");
    return std::regex_replace(config, description, "\"description\": \"rogue: " + fault + "\"");
}

std::string scenarioWith(const std::string& config) {
    // The configuration is given by its bare name, which works because each test puts it in the
    // scenario's own folder. The expectation at 6 s holds with the default configuration, so a
    // scenario without a fault passes.
    return "{\"config\": \"" + config +
           "\", \"period\": 1, \"duration\": 20, \"record\": [\"room1.t.out\"],"
           " \"expect\": [{\"variable\": \"room1.t.out\", \"at\": 6, \"equals\": 195}]}";
}

// A folder of scenarios, each against a configuration of its own.
class Site {
public:
    Site() { ::chmod(dir.path().c_str(), 0755); }
    // This body runs before the member dir is destroyed. It gives the owner's rights back first,
    // because a folder left at mode 0, as one test does, could otherwise not be listed and emptied
    // by an ordinary user.
    ~Site() {
        for (const std::string& entry : dir.entries()) {
            std::error_code ignored;
            // The overload with an error code is used because an exception leaving a destructor
            // would end the whole test program.
            fs::permissions(dir.file(entry), fs::perms::owner_all, fs::perm_options::add, ignored);
            fs::remove_all(dir.file(entry));
        }
    }
    // name-scenario.json with name-config.json beside it; fault "" is the real mapper.
    std::string scenario(const std::string& name, const std::string& fault) {
        // Even a scenario without a fault gets its own copy of the configuration, so that one site
        // can mix hanging and passing scenarios under the same library.
        writeFile(dir.file(name + "-config.json"),
                  fault.empty() ? readFile(examplePath("default-config.json")) : rogueConfig(fault));
        std::string path = dir.file(name + "-scenario.json");
        writeFile(path, scenarioWith(name + "-config.json"));
        return path;
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    const std::string& path() const { return dir.path(); }
    std::vector<std::string> entries() const { return dir.entries(); }

private:
    TemporaryDirectory dir;
};

// Sets an environment variable for the tests' children while it lives.
class Environment {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // string literals.
    Environment(const char* name, const std::string& value) : variable(name) {
        ::setenv(name, value.c_str(), 1);
    }
    // The variable is removed, not set back to an earlier value.
    ~Environment() { ::unsetenv(variable); }

private:
    const char* variable;
};

// Ended: gone, or a zombie no one has reaped yet.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // With no line to read, the process has gone from /proc altogether.
    if (!std::getline(stat, line)) {
        return true;
    }
    // The second field is the command name in parentheses, which may itself hold spaces and
    // parentheses, so the last one is searched for. In "12 (a) b) Z 1" the state letter stands two
    // places after it.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// The processes of the wrapper's logics that hang, once `count` of them do
// (polled, for a minute at most).
std::vector<pid_t> hungWorkers(const Site& site, std::size_t count) {
    std::vector<pid_t> pids;
    // 6000 rounds of 10 ms make up the minute. The list is rebuilt in each round, so no process is
    // counted twice.
    for (int i = 0; i < 6000 && pids.size() < count; ++i) {
        pids.clear();
        for (const std::string& name : site.entries()) {
            if (name.compare(0, 5, "hung-") == 0) {
                pids.push_back(std::stoi(name.substr(5)));
            }
        }
        ::usleep(10000);
    }
    // After the minute this may hold fewer than count, so tests that depend on the number assert
    // it before they go on.
    return pids;
}

// Whether the command line of a live process names the site, as a worker's does.
bool runsOn(pid_t pid, const Site& site) {
    // The arguments in cmdline are separated by NUL bytes, so the file is read whole through
    // iterators; the path is still found because it lies within one argument.
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    return text.find(site.path()) != std::string::npos;
}

// Whether they all end within a minute; the site's workers left are killed,
// so that a failing run leaves no hung worker behind.
bool allEnd(const std::vector<pid_t>& pids, const Site& site) {
    bool all = false;
    for (int i = 0; i < 6000 && !all; ++i) {
        // Each round starts afresh and stays true only if every process has ended; an empty list
        // is therefore true at once.
        all = true;
        for (pid_t pid : pids) {
            all = all && ended(pid);
        }
        if (!all) {
            ::usleep(10000);
        }
    }
    for (pid_t pid : pids) {
        // A process id may have been given to another process since it was read, so only one whose
        // command line names this site is killed.
        if (!ended(pid) && runsOn(pid, site)) {
            ::kill(pid, SIGKILL);
        }
    }
    // The answer dates from before the kills: workers that had to be killed here still count as
    // not ended.
    return all;
}

// korvane-sim started with its standard output on a pipe whose read end the
// caller holds; the child's other streams go to /dev/null.
struct Started {
    // -1 if the pipe or the fork failed, which Reaper takes as nothing to end.
    pid_t pid;
    // The caller must close this; the test of a vanished reader does so while the child is still
    // running.
    int out;
};

Started startSimulator(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe(fds) != 0) {
        // The ASSERT macros and FAIL return without a value and so cannot be used in this
        // function; the failure is recorded and a pid of -1 handed back.
        ADD_FAILURE() << "pipe failed";
        return {-1, -1};
    }
    pid_t child = ::fork();
    if (child == 0) {
        // The child also closes its copy of the read end below. Otherwise it would be a reader of
        // its own pipe, and writing after the caller closed its end would raise no SIGPIPE.
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(fds[1], 1);
        ::dup2(null, 2);
        ::close(fds[0]);
        // An ignored signal stays ignored across exec. If the test program was itself started
        // with, say, SIGPIPE ignored, the runner would not die of it, so the defaults are set
        // again first.
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
            ::signal(signal, SIG_DFL);
        }
        execSimulator(arguments);
    }
    ::close(fds[1]);
    return {child, fds[0]};
}

// Ends the started runner if a failed assertion left it running.
class Reaper {
public:
    explicit Reaper(pid_t child) : pid(child) {}
    ~Reaper() {
        // With WNOHANG, 0 means the child is still running; a child that has just ended is reaped
        // by this very call, and one the test already waited for gives -1. The check for a
        // positive pid matters because kill with -1 would signal every process it may reach.
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A copy would wait for, and perhaps kill, the same process id a second time, when it may
    // already belong to another process.
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

private:
    pid_t pid;
};

// Returns the raw wait status, so that callers can tell an exit from a death by signal. A wait
// that a signal interrupts is started again.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(RunnerFaults, ASignalToTheRunnerEndsItsWorkersAndLeavesNoFile) {
    // Declared first and so destroyed last: when an assertion returns early, the runner is ended
    // before its folder is removed.
    Site site;
    Environment dir("KORVANE_ROGUE_DIR", site.path());
    site.scenario("a", "hang in cycle 3");
    site.scenario("b", "hang in cycle 3");
    // Two jobs for two scenarios, so that both workers hang at the same time; with one job the
    // second would not start while the first hangs.
    Started run = startSimulator(
        {"test", site.path(), "--jobs", "2", "--library", ROGUE, "--junit", site.file("report.xml")});
    Reaper reaper(run.pid);
    std::vector<pid_t> workers = hungWorkers(site, 2);
    ASSERT_EQ(workers.size(), 2u);
    ::kill(run.pid, SIGTERM);
    int status = waitFor(run.pid);
    ::close(run.out);
    // The runner must die of the signal itself; an ordinary exit with some status would not
    // satisfy WIFSIGNALED.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(allEnd(workers, site));
    for (const std::string& name : site.entries()) {
        // Searching within the name also catches a temporary file whose name is made from the
        // report's.
        EXPECT_EQ(name.find("report.xml"), std::string::npos) << name;
    }
}

TEST(RunnerFaults, AReaderThatGoesAwayEndsTheWorkers) {
    Site site;
    Environment dir("KORVANE_ROGUE_DIR", site.path());
    // This scenario is held back until the file go appears, so the test decides when the first
    // result line can be written.
    site.scenario("a", "wait for go in cycle 3");
    site.scenario("b", "hang in cycle 3");
    site.scenario("c", "hang in cycle 3");
    // Three jobs, because the waiting scenario and both hanging ones must be under way together.
    Started run = startSimulator({"test", site.path(), "--jobs", "3", "--library", ROGUE});
    Reaper reaper(run.pid);
    std::vector<pid_t> workers = hungWorkers(site, 2);
    ASSERT_EQ(workers.size(), 2u);
    // As `| head -0` does: the reader is gone before the first result line.
    ::close(run.out);
    // Written only after the read end is closed, so the first result is certain to meet a pipe
    // without a reader.
    writeFile(site.file("go"), "");
    int status = waitFor(run.pid);
    // The death by SIGPIPE has to happen while two workers are still hanging, and these must then
    // end as well.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_TRUE(allEnd(workers, site));
}

TEST(RunnerFaults, AScenarioOverTheTimeLimitIsAnErrorAndTheRestIsReported) {
    Site site;
    Environment dir("KORVANE_ROGUE_DIR", site.path());
    std::string hung = site.scenario("a", "hang in cycle 3");
    std::string fine = site.scenario("b", "");
    ProcessResult run = runSimulator(
        {"test", site.path(), "--library", ROGUE, "--timeout", "2", "--junit", site.file("report.xml")});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    // Run times vary, so they are replaced before the comparison. The pattern needs a decimal
    // point and a closing parenthesis, which leaves the "2 s" of the time limit as it is.
    EXPECT_EQ(std::regex_replace(run.out, std::regex("[0-9]+\\.[0-9]+ s\\)"), "T s)"),
              "ERROR " + hung + "\n      " + hung + ": timed out after 2 s (see --timeout)\nPASS  " + fine +
                  " (1 expectation, T s)\n1 passed, 0 failed, 1 error\n");
    std::unique_ptr<XmlElement> report = parseXml(readFile(site.file("report.xml")));
    EXPECT_EQ(findAll(*report, "error").size(), 1u);
    // The hung- file outlasts its process, so the worker's id can still be read after the run is
    // over.
    EXPECT_TRUE(allEnd(hungWorkers(site, 1), site));

    // One value for each way to be wrong: below the range, not a number, NaN, which fails every
    // comparison with a bound, and 1e10, which is above the limit of 1000000000.
    for (const char* refused : {"-1", "x", "nan", "1e10"}) {
        ProcessResult bad = runSimulator({"test", fine, "--timeout", refused});
        EXPECT_EQ(bad.exitStatus, 2) << refused;
        EXPECT_NE(bad.err.find("--timeout: expected seconds from 0 (no limit) to 1000000000, not "),
                  std::string::npos)
            << bad.err;
    }
    EXPECT_EQ(runSimulator({"test", fine, "--timeout", "0"}).exitStatus, 0);
}

TEST(RunnerFaults, LoopsOddFilesAndUnreadableFoldersAreReportedAndTheRestRuns) {
    Site site;
    std::string fine = site.scenario("a", "");
    fs::create_directory(site.file("d"));
    // The two links lead back to the folder itself and to its parent, so a search that followed
    // them would go round without end or find the first scenario again. The expected output lists
    // that scenario once.
    fs::create_directory_symlink(".", site.file("d/self"));
    fs::create_directory_symlink("..", site.file("d/up"));
    // The link names itself, so opening it can never reach a file. Like the FIFO after it, it lies
    // in a searched folder and is passed over without a line in the output.
    fs::create_symlink("loop-scenario.json", site.file("d/loop-scenario.json"));
    ::mkfifo(site.file("d/fifo-scenario.json").c_str(), 0644);
    fs::create_directory(site.file("locked"));
    // The file must be written before the folder loses its rights, or an ordinary user could not
    // create it.
    writeFile(site.file("locked/x-scenario.json"), "{}");
    ::chmod(site.file("locked").c_str(), 0);
    ::mkfifo(site.file("named-fifo.json").c_str(), 0644);

    // The FIFO and the device are named outright here, and this makes the difference: a named path
    // that is not a regular file is an error, while the FIFO found in the folder d is not
    // mentioned.
    std::vector<std::string> arguments = {"test", site.path(), site.file("named-fifo.json"), "/dev/null"};
    ProcessResult run;
    if (::geteuid() == 0) {
        // Root reads any folder by its capabilities: the runner goes without them.
        pid_t child = ::fork();
        if (child == 0) {
            int out = ::open(site.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            // A program that root executes gets its capabilities back, limited by the bounding
            // set, so they are dropped from that set before the exec. Status 126 tells the parent
            // that this was refused.
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
                ::_exit(126);
            }
            execSimulator(arguments);
        }
        int status = waitFor(child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 126) {
            GTEST_SKIP() << "root cannot give up reading every folder here (no CAP_SETPCAP)";
        }
        // This branch fills only the exit status and the standard output, the two values compared
        // below.
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = readFile(site.file("out"));
    } else {
        run = runSimulator(arguments);
    }
    EXPECT_EQ(run.exitStatus, 2);
    const std::string locked = site.file("locked");
    // The scenario's result comes first, then the locked folder, then the named paths in the order
    // of the arguments. The three errors do not keep the good scenario from running.
    EXPECT_EQ(std::regex_replace(run.out, std::regex("[0-9]+\\.[0-9]+ s\\)"), "T s)"),
              "PASS  " + fine + " (1 expectation, T s)\nERROR " + locked + "\n      " + locked +
                  ": cannot read the folder: Permission denied\nERROR " + site.file("named-fifo.json") +
                  "\n      " + site.file("named-fifo.json") + ": not a regular file\nERROR /dev/null\n" +
                  "      /dev/null: not a regular file\n1 passed, 0 failed, 3 errors\n");
}

TEST(RunnerFaults, TheReportPathIsCheckedBeforeAnyScenarioRuns) {
    Site site;
    std::string fine = site.scenario("a", "");
    // The second text is what the system must say. It is empty for the folder, where every message
    // contains it and only the start of the line is really checked.
    const std::pair<std::string, std::string> unusable[] = {
        {site.file("missing/report.xml"), "cannot create a temporary file: No such file or directory"},
        {site.path(), ""},
    };
    for (const auto& c : unusable) {
        ProcessResult run = runSimulator({"test", fine, "--junit", c.first});
        EXPECT_EQ(run.exitStatus, 1) << c.first;
        // Empty output proves the order: a scenario that had run would have left its PASS line
        // here.
        EXPECT_EQ(run.out, "") << "no scenario ran";
        std::string start = "korvane-sim: cannot write " + c.first + ": ";
        EXPECT_EQ(run.err.compare(0, start.size(), start), 0) << run.err;
        EXPECT_NE(run.err.find(c.second), std::string::npos) << run.err;
    }
    // A report that fails only at the end: the summary still comes, and a bad file still says 2.
    writeFile(site.file("bad-scenario.json"), "{");
    // Each entry pairs the arguments with the exit status. A failed report alone gives 1, and the
    // 2 of a bad scenario file outranks it.
    const std::pair<std::vector<std::string>, int> late[] = {{{fine}, 1},
                                                             {{fine, site.file("bad-scenario.json")}, 2}};
    for (const auto& c : late) {
        // Linux lets /dev/full be opened but fails each write with "No space left on device", so
        // the check before the run passes and the error comes at the end.
        std::vector<std::string> arguments = {"test", "--junit", "/dev/full"};
        arguments.insert(arguments.end(), c.first.begin(), c.first.end());
        ProcessResult run = runSimulator(arguments);
        EXPECT_EQ(run.exitStatus, c.second);
        EXPECT_EQ(run.err, "korvane-sim: cannot write /dev/full: write failed: No space left on device\n");
        EXPECT_NE(run.out.find(c.second == 1 ? "\n1 passed, 0 failed\n" : "\n1 passed, 0 failed, 1 error\n"),
                  std::string::npos)
            << run.out;
    }
}

TEST(RunnerFaults, WhateverThePlugInThrowsIsItsFailureNamingTheCall) {
    Site site;
    struct Case {
        const char* fault;
        std::string message; // after "korvane-sim: "
    } cases[] = {
        {"throw in isSupported",
         "config.json: the library failed in isSupported: isSupported threw an exception that is not a "
         "std::exception"},
        {"throw in createLogicInstances",
         "config.json: /instances/0 (\"room1\"): the library refused to create the logic: "
         "createLogicInstances threw an exception that is not a std::exception"},
    };
    // The scenario stays the same throughout; only the config.json it refers to is rewritten for
    // each fault.
    writeFile(site.file("scenario.json"), scenarioWith("config.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        writeFile(site.file("config.json"), rogueConfig(c.fault));
        // The same fault goes through all three commands, which must give the same message and
        // status 2. Relative names are used with the site as the working folder, so the messages
        // hold no temporary path.
        ProcessResult check =
            runSimulator({"check", "--config", "config.json", "--library", ROGUE}, site.path());
        EXPECT_EQ(check.exitStatus, 2);
        EXPECT_EQ(check.err, "korvane-sim: " + c.message + "\n");
        ProcessResult run =
            runSimulator({"--scenario", "scenario.json", "--library", ROGUE, "--quiet"}, site.path());
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "korvane-sim: " + c.message + "\n");
        ProcessResult test = runSimulator({"test", "scenario.json", "--library", ROGUE}, site.path());
        EXPECT_EQ(test.exitStatus, 2);
        EXPECT_EQ(test.out, "ERROR scenario.json\n      " + c.message + "\n0 passed, 0 failed, 1 error\n");
    }
    // A throw in a cycle is the instance's failure: the run goes on to its end.
    writeFile(site.file("config.json"), rogueConfig("throw in cycle 3"));
    // Cycles are counted from 1 and time from 0, so with a period of 1 s cycle 3 falls at 2 s.
    const std::string thrown =
        "error: the instance room1 failed in its cycle at 2 s: callLogic threw an exception that is not a "
        "std::exception";
    ProcessResult cycle = runSimulator(
        {"--scenario", "scenario.json", "--library", ROGUE, "--quiet", "--csv", "trace.csv"}, site.path());
    EXPECT_EQ(cycle.exitStatus, 1);
    EXPECT_EQ(cycle.err, "korvane-sim: " + thrown + "\n");
    // The last of the 20 cycles is at 19 s, so a row for that time shows that the run did not stop
    // at the throw.
    EXPECT_NE(readFile(site.file("trace.csv")).find("\n19,"), std::string::npos);
    ProcessResult failed = runSimulator({"test", "scenario.json", "--library", ROGUE}, site.path());
    EXPECT_EQ(failed.exitStatus, 1);
    // The scenario holds a single expectation, which is still met; the instance's failure is
    // counted as a second one, hence 1 of 2.
    EXPECT_NE(failed.out.find("FAIL  scenario.json (1 of 2 expectations failed"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("      scenario.json: " + thrown + "\n"), std::string::npos) << failed.out;

    // Stays set until the test ends, so both runs below fail at the factory, before the fault
    // still set in config.json can come into play.
    Environment factory("KORVANE_ROGUE_FACTORY", "throw");
    std::string failure = std::string("the library ") + ROGUE +
                          " failed to hand out its factory: getLogicFactory threw an exception that is not a "
                          "std::exception";
    ProcessResult check = runSimulator({"check", "--config", "config.json", "--library", ROGUE}, site.path());
    EXPECT_EQ(check.exitStatus, 2);
    EXPECT_EQ(check.err, "korvane-sim: " + failure + "\n");
    ProcessResult test = runSimulator({"test", "scenario.json", "--library", ROGUE}, site.path());
    EXPECT_EQ(test.exitStatus, 2);
    EXPECT_EQ(test.out,
              "ERROR scenario.json\n      scenario.json: " + failure + "\n0 passed, 0 failed, 1 error\n");
}

// A logic that logs every cycle: its late lines are judged as they come
// though the host keeps only the first ones, and the summary counts them all.
TEST(RunnerFaults, LogLinesPastTheKeptOnesAreJudgedAndCounted) {
    Site site;
    writeFile(site.file("config.json"), rogueConfig("log every cycle"));
    // Cycle n runs at n - 1 s. Cycle 4000 thus falls exactly on 3999 s, cycle 4001 comes one
    // second after the second expectation's end, and cycle 4002 at 4001 s breaks the third, which
    // shows that a line far past the kept ones was judged.
    writeFile(site.file("scenario.json"), R"({"config": "config.json", "period": 1, "duration": 5000,
        "record": ["room1.t.out"], "expect": [
        {"log": "INFO", "contains": "cycle 4000", "appears": true, "from": 3999, "to": 3999},
        {"log": "INFO", "contains": "cycle 4001", "appears": false, "to": 3999},
        {"note": "wrong on purpose", "log": "INFO", "contains": "cycle 4002", "appears": false}]})");
    // Run without --quiet because the summary on standard output is checked too.
    ProcessResult run =
        runSimulator({"--scenario", "scenario.json", "--library", ROGUE, "--csv", "/dev/null"}, site.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "korvane-sim: scenario.json: /expect/2 (\"wrong on purpose\"): at 4001 s: expected no "
              "INFO log line containing \"cycle 4002\" throughout the run; found \"INFO mapper-demo/room1: "
              "cycle 4002\" at 4001 s\n"
              "korvane-sim: 1 of 3 expectations failed\n");
    EXPECT_NE(run.out.find("  log lines:     5000\n    INFO mapper-demo/room1: cycle 1\n"), std::string::npos)
        << run.out;
    // The 20 lines shown and the 4980 left out add up to the 5000 cycles.
    EXPECT_NE(run.out.find("    INFO mapper-demo/room1: cycle 20\n    ... and 4980 more\n"),
              std::string::npos)
        << run.out;
}

TEST(RunnerFaults, ALibraryNamedWithoutASlashIsAFileInTheCurrentFolder) {
    // The library's own folder becomes the working folder. The system's loader looks up a name
    // without a slash in its search path, not in the current folder, so the bare name works only
    // if the simulator treats it as a file.
    std::string folder = fs::path(libraryPath()).parent_path().string();
    ProcessResult run = runSimulator({"--library", "libKorvane.so", "--quiet", "--csv", "/dev/null"}, folder);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ProcessResult test = runSimulator(
        {"test", examplePath("commissioning-scenario.json"), "--library", "libKorvane.so"}, folder);
    EXPECT_EQ(test.exitStatus, 0) << test.out << test.err;
}

TEST(RunnerFaults, ControlCharactersReachTheTerminalEscaped) {
    Site site;
    // A real line break and a real escape character go into the file name; printed as they are,
    // they would split the line and change the terminal's colour.
    std::string name = site.file("two\nlines\033[31m-scenario.json");
    // In a raw string the backslashes reach the file untouched, so it is the JSON reader that
    // turns them into a bell and a carriage return. The value 190 is wrong on purpose, since a
    // failure is what prints the note.
    writeFile(name, R"({"period": 1, "duration": 20, "record": ["room1.t.out"], "expect": [
        {"note": "bell\u0007 and\rreturn", "variable": "room1.t.out", "at": 6, "equals": 190}]})");
    ProcessResult test = runSimulator({"test", name});
    EXPECT_EQ(test.exitStatus, 1);
    // The expected text holds visible backslashes: the line break becomes \n and the escape
    // character \x1b, and the rest of the name stays as it is.
    std::string escaped = site.file("two\\nlines\\x1b[31m-scenario.json");
    EXPECT_NE(test.out.find("FAIL  " + escaped + " (1 of 1 expectation failed"), std::string::npos)
        << test.out;
    EXPECT_NE(test.out.find("      " + escaped + ": /expect/0 (\"bell\\x07 and\\rreturn\"): at 6 s"),
              std::string::npos)
        << test.out;
    ProcessResult run = runSimulator({"--scenario", name, "--quiet", "--csv", "/dev/null"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("korvane-sim: " + escaped + ": /expect/0 (\"bell\\x07 and\\rreturn\")"),
              std::string::npos)
        << run.err;

    ProcessResult jobs = runSimulator({"test", name, "--jobs", "0"});
    EXPECT_EQ(jobs.exitStatus, 2);
    EXPECT_EQ(jobs.err,
              "korvane-sim: --jobs: expected a whole number of scenarios, 1 or more, not 0\n"
              "Run with --help for the options.\n");
}

} // namespace
