/*
 * Tallies failures by instance index and turns each entry into one error line.
 */
#include "simulator/run/LogicFailures.h"

#include <stdexcept>

namespace korvanesim {

void LogicFailures::logicFailed(long long, std::size_t instance, const std::string& text) {
    if (instance >= instanceCount) {
        throw std::out_of_range("LogicFailures: no instance " + std::to_string(instance));
    }
    Failed& failed = failedByInstance[instance];
    // The old count is tested, so only the first failure's text is kept.
    if (failed.cycles++ == 0) {
        failed.first = text;
    }
}

std::vector<std::string> LogicFailures::lines() const {
    std::vector<std::string> out;
    for (const auto& entry : failedByInstance) {
        const Failed& failed = entry.second;
        std::string line = "error: " + failed.first;
        // Three failed cycles give "(and in 2 later cycles)", two give "(and in 1 later cycle)",
        // one gives no suffix.
        if (failed.cycles > 1) {
            const long long more = failed.cycles - 1;
            line += " (and in " + std::to_string(more) + (more == 1 ? " later cycle)" : " later cycles)");
        }
        out.push_back(line);
    }
    return out;
}

} // namespace korvanesim
