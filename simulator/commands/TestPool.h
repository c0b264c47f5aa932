#ifndef KORVANE_SIM_TEST_POOL_H
#define KORVANE_SIM_TEST_POOL_H

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "simulator/commands/ScenarioDiscovery.h"
#include "simulator/commands/TestCase.h"

namespace korvanekit {
class PluginLibrary;
}

namespace korvanesim {

// Each scenario runs in a process of its own: the virtual clock belongs to
// the whole process, and a library that crashes takes down one test case
// instead of the whole report. A worker ends with the pool's process, however
// that ends, and one that runs longer than the time limit is killed.
class TestPool {
public:
    // timeoutSeconds 0: no limit. A scenario found with an error is reported
    // as such without a worker.
    TestPool(const std::vector<FoundScenario>& s, const korvanekit::PluginLibrary* l, const CaseOptions& o, unsigned j,
             double timeoutSeconds)
        : scenarios(s),
          library(l),
          options(o),
          jobs(std::max(1u, j)),
          timeout(timeoutSeconds),
          results(s.size()),
          ready(s.size(), false) {}
    ~TestPool();
    TestPool(const TestPool&) = delete;
    TestPool& operator=(const TestPool&) = delete;

    // Runs every scenario; onReady(i) is called for each result in file
    // order, onProgress(done) whenever any run ends.
    template <typename OnReady, typename OnProgress> void run(OnReady onReady, OnProgress onProgress) {
        std::size_t next = 0;
        std::size_t reported = 0;
        std::size_t done = 0;
        while (reported < scenarios.size()) {
            while (workers.size() < jobs && next < scenarios.size()) {
                done += start(next++) ? 0 : 1;
            }
            if (!workers.empty()) {
                done += wait();
            }
            while (reported < scenarios.size() && ready[reported]) {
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
        double startedAt;
        bool timedOut;
    };

    // false: the result was known without a worker.
    bool start(std::size_t index);
    // Reads what the workers wrote; returns how many ended.
    std::size_t wait();
    void finish(Worker& w);

    const std::vector<FoundScenario>& scenarios;
    const korvanekit::PluginLibrary* library; // null when every scenario carries an error
    const CaseOptions& options;
    unsigned jobs;
    double timeout;
    std::vector<CaseResult> results;
    std::vector<bool> ready;
    std::vector<Worker> workers;
};

} // namespace korvanesim

#endif
