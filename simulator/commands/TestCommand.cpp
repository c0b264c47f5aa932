#include "simulator/commands/TestCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "simulator/commands/RunCommand.h"
#include "simulator/load/BundledExamples.h"
#include "simulator/load/ConfigLoader.h"
#include "simulator/load/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "simulator/model/InputError.h"
#include "simulator/model/RunReport.h"
#include "simulator/report/AtomicFileWriter.h"
#include "simulator/report/JunitReport.h"
#include "simulator/report/Plural.h"
#include "simulator/report/Summary.h"
#include "simulator/run/ExpectationEvaluator.h"
#include "simulator/run/PluginLibrary.h"
#include "simulator/run/ScenarioRun.h"
#include "simulator/run/WallClock.h"

namespace korvanesim {

namespace fs = std::filesystem;

namespace {

const char* const SCENARIO_SUFFIX = "scenario.json";

struct CaseResult {
    std::string path;
    double seconds = 0;
    std::size_t expectations = 0;
    std::vector<std::string> failures;
    std::string error; // not empty: the scenario could not be run
    std::string summary;
};

// One scenario on a host of its own, from its files to its verdict.
CaseResult runOne(const std::string& path, const PluginLibrary& library) {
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

// A result crosses from the worker process as length-prefixed fields.
void putField(std::string& out, const std::string& field) {
    out += std::to_string(field.size()) + ":" + field;
}

// False for what a worker that died while writing left behind.
bool takeField(const std::string& in, std::size_t& at, std::string& field) {
    std::size_t colon = in.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 19 ||
        in.find_first_not_of("0123456789", at) != colon) {
        return false;
    }
    std::size_t length = std::stoul(in.substr(at, colon - at));
    if (length > in.size() || colon + 1 + length > in.size()) {
        return false;
    }
    field = in.substr(colon + 1, length);
    at = colon + 1 + length;
    return true;
}

std::string encode(const CaseResult& r) {
    std::string out;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", r.seconds);
    putField(out, seconds);
    putField(out, std::to_string(r.expectations));
    putField(out, r.error);
    putField(out, r.summary);
    for (const std::string& failure : r.failures) {
        putField(out, failure);
    }
    return out;
}

bool decode(const std::string& in, CaseResult& r) {
    std::size_t at = 0;
    std::string seconds, expectations;
    if (!takeField(in, at, seconds) || !takeField(in, at, expectations) || !takeField(in, at, r.error) ||
        !takeField(in, at, r.summary)) {
        return false;
    }
    r.seconds = std::strtod(seconds.c_str(), nullptr);
    r.expectations = std::strtoul(expectations.c_str(), nullptr, 10);
    std::string failure;
    while (at < in.size()) {
        if (!takeField(in, at, failure)) {
            return false;
        }
        r.failures.push_back(failure);
    }
    return true;
}

void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Each scenario runs in a process of its own: the virtual clock belongs to
// the whole process, and a library that crashes takes down one test case
// instead of the whole report.
class Pool {
public:
    Pool(const std::vector<std::string>& p, const PluginLibrary& l, unsigned j)
        : paths(p), library(l), jobs(std::max(1u, j)), results(p.size()), ready(p.size(), false) {}

    // Runs every scenario; onReady(i) is called for each result in file
    // order, onProgress(done) whenever any run ends.
    template <typename OnReady, typename OnProgress> void run(OnReady onReady, OnProgress onProgress) {
        std::size_t next = 0;
        std::size_t reported = 0;
        std::size_t done = 0;
        while (reported < paths.size()) {
            while (workers.size() < jobs && next < paths.size()) {
                start(next++);
            }
            done += wait();
            while (reported < paths.size() && ready[reported]) {
                onReady(reported++);
            }
            onProgress(done);
        }
    }

    const CaseResult& result(std::size_t i) const { return results[i]; }

private:
    struct Worker {
        pid_t pid;
        int fd;
        std::size_t index;
        std::string data;
    };

    void start(std::size_t index) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw OutputError(std::string("cannot start a test run: ") + std::strerror(errno));
        }
        // What the parent has buffered is written by the parent alone.
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid < 0) {
            throw OutputError(std::string("cannot start a test run: ") + std::strerror(errno));
        }
        if (pid == 0) {
            ::close(fds[0]);
            writeAll(fds[1], encode(runOne(paths[index], library)));
            ::_exit(0);
        }
        ::close(fds[1]);
        workers.push_back(Worker{pid, fds[0], index, std::string()});
    }

    // Reads what the workers wrote; returns how many ended.
    std::size_t wait() {
        std::size_t ended = 0;
        std::vector<pollfd> polled;
        for (const Worker& w : workers) {
            polled.push_back(pollfd{w.fd, POLLIN, 0});
        }
        if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) {
            throw OutputError(std::string("waiting for the test runs failed: ") + std::strerror(errno));
        }
        for (std::size_t i = polled.size(); i-- > 0;) {
            if (polled[i].revents == 0) {
                continue;
            }
            Worker& w = workers[i];
            char buffer[65536];
            ssize_t n = ::read(w.fd, buffer, sizeof buffer);
            if (n > 0) {
                w.data.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                finish(w);
                workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
                ++ended;
            }
        }
        return ended;
    }

    void finish(Worker& w) {
        ::close(w.fd);
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        CaseResult& r = results[w.index];
        r.path = paths[w.index];
        if (!decode(w.data, r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            r = CaseResult();
            r.path = paths[w.index];
            r.error = paths[w.index] + ": the run ended abnormally" +
                      (WIFSIGNALED(status) ? std::string(" (") + ::strsignal(WTERMSIG(status)) + ")" : "");
        }
        ready[w.index] = true;
    }

    const std::vector<std::string>& paths;
    const PluginLibrary& library;
    unsigned jobs;
    std::vector<CaseResult> results;
    std::vector<bool> ready;
    std::vector<Worker> workers;
};

std::string resultLine(const CaseResult& r) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", r.seconds);
    if (!r.error.empty()) {
        return "ERROR " + r.path + "\n      " + r.error + "\n";
    }
    if (!r.failures.empty()) {
        std::string out = "FAIL  " + r.path + " (" + std::to_string(r.failures.size()) + " of " +
                          plural(r.expectations, "expectation", "expectations") + " failed, " + seconds +
                          ")\n";
        for (const std::string& failure : r.failures) {
            out += "      " + failure + "\n";
        }
        return out;
    }
    return "PASS  " + r.path + " (" + plural(r.expectations, "expectation", "expectations") + ", " + seconds +
           ")\n";
}

JunitTestCase junitCase(const CaseResult& r) {
    fs::path path(r.path);
    std::string folder = path.parent_path().string();
    JunitTestCase c;
    c.classname = folder.empty() ? "." : folder;
    c.name = path.stem().string();
    c.seconds = r.seconds;
    c.assertions = r.expectations;
    c.failures = r.failures;
    c.error = r.error;
    c.systemOut = r.summary;
    return c;
}

} // namespace

std::vector<std::string> findScenarios(const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    auto add = [&found](const std::string& file) {
        if (std::find(found.begin(), found.end(), file) == found.end()) {
            found.push_back(file);
        }
    };
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<std::string> inFolder;
            fs::recursive_directory_iterator it(path, fs::directory_options::follow_directory_symlink, error);
            for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                std::string name = it->path().filename().string();
                if (name.empty() || name[0] == '.') {
                    if (it->is_directory()) {
                        it.disable_recursion_pending();
                    }
                    continue;
                }
                if (it->is_regular_file() && name.size() >= std::strlen(SCENARIO_SUFFIX) &&
                    name.compare(name.size() - std::strlen(SCENARIO_SUFFIX), std::string::npos,
                                 SCENARIO_SUFFIX) == 0) {
                    inFolder.push_back(it->path().string());
                }
            }
            if (error) {
                throw InputError(path + ": cannot read the folder: " + error.message());
            }
            if (inFolder.empty()) {
                throw InputError(path + ": no scenario in this folder (files whose names end in \"" +
                                 SCENARIO_SUFFIX + "\")");
            }
            std::sort(inFolder.begin(), inFolder.end());
            for (const std::string& file : inFolder) {
                add(file);
            }
        } else if (fs::exists(path, error)) {
            add(path);
        } else {
            throw InputError(path + ": no such file or folder");
        }
    }
    return found;
}

int runTests(const TestOptions& options) {
    std::vector<std::string> scenarios = findScenarios(options.paths);
    PluginLibrary library =
        options.library ? PluginLibrary::open(*options.library) : PluginLibrary::openDefault();
    long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned jobs = options.jobs != 0 ? options.jobs : static_cast<unsigned>(cores > 0 ? cores : 1);
    bool terminal = ::isatty(STDOUT_FILENO) == 1;

    OutputStream out(STDOUT_FILENO, "standard output");
    // The progress line is rewritten in place, so only a terminal gets it.
    auto progress = [&](std::size_t done) {
        if (terminal) {
            out.write("\r\033[K" + (done < scenarios.size()
                                        ? "running: " + std::to_string(done) + " of " +
                                              plural(scenarios.size(), "scenario", "scenarios") + " done"
                                        : std::string()));
            out.flush();
        }
    };
    double start = realSeconds();
    std::size_t passed = 0, failed = 0, errors = 0;
    Pool pool(scenarios, library, jobs);
    progress(0);
    pool.run(
        [&](std::size_t i) {
            const CaseResult& r = pool.result(i);
            if (!r.error.empty()) {
                ++errors;
            } else if (!r.failures.empty()) {
                ++failed;
            } else {
                ++passed;
            }
            out.write((terminal ? "\r\033[K" : "") + resultLine(r));
            out.flush();
        },
        progress);
    double seconds = realSeconds() - start;

    if (options.junit) {
        std::vector<JunitTestCase> cases;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            cases.push_back(junitCase(pool.result(i)));
        }
        AtomicFileWriter files;
        files.open(*options.junit).write(formatJunit("korvane-sim test", seconds, cases));
        files.commit();
    }
    out.write(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
              (errors == 0 ? "" : ", " + plural(errors, "error", "errors")) + "\n");
    out.flush();
    return errors != 0 ? 2 : failed != 0 ? 1 : 0;
}

} // namespace korvanesim
