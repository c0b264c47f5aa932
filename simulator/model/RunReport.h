#ifndef KORVANE_SIM_RUN_REPORT_H
#define KORVANE_SIM_RUN_REPORT_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace korvanesim {

// What a finished run did, for its summary.
struct RunReport {
    std::size_t instances = 0;
    long long cycles = 0;
    double wallSeconds = 0;
    std::map<std::string, unsigned long long> alertsScheduled; // by alert id
    std::map<std::string, unsigned long long> alertsCancelled;
    std::size_t alertHandles = 0;
    unsigned long long logLineCount = 0;
    std::vector<std::string> firstLogLines; // "LEVEL logic/instance: text"
};

} // namespace korvanesim

#endif
