#ifndef KORVANE_SIM_TEST_POOL_H
#define KORVANE_SIM_TEST_POOL_H

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "simulator/commands/TestCase.h"

namespace korvanesim {

class PluginLibrary;

// Each scenario runs in a process of its own: the virtual clock belongs to
// the whole process, and a library that crashes takes down one test case
// instead of the whole report.
class TestPool {
public:
    TestPool(const std::vector<std::string>& p, const PluginLibrary& l, unsigned j)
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

    void start(std::size_t index);
    // Reads what the workers wrote; returns how many ended.
    std::size_t wait();
    void finish(Worker& w);

    const std::vector<std::string>& paths;
    const PluginLibrary& library;
    unsigned jobs;
    std::vector<CaseResult> results;
    std::vector<bool> ready;
    std::vector<Worker> workers;
};

} // namespace korvanesim

#endif
