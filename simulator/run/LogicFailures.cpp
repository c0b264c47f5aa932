#include "simulator/run/LogicFailures.h"


namespace korvanesim {

void LogicFailures::logicFailed(long long, std::size_t instance, const std::string& text) {
    Failed& failed = perInstance.at(instance);
    if (failed.cycles++ == 0) {
        failed.first = text;
        ++failedInstances;
    }
}

std::vector<std::string> LogicFailures::lines() const {
    std::vector<std::string> out;
    for (const Failed& failed : perInstance) {
        if (failed.cycles == 0) {
            continue;
        }
        std::string line = "error: " + failed.first;
        if (failed.cycles > 1) {
            const long long more = failed.cycles - 1;
            line += " (and in " + std::to_string(more) + (more == 1 ? " later cycle)" : " later cycles)");
        }
        out.push_back(line);
    }
    return out;
}

} // namespace korvanesim
