/*
 * Deals scenarios out to shards with no contact between machines: each computes the whole deal and
 * keeps its own part. The selection needs a count of at least 1, which parsing ensures, because it
 * looks for the least loaded shard.
 */
#include "simulator/commands/ShardSelection.h"

#include <algorithm>
#include <numeric>

namespace korvanesim {

namespace {

bool readCount(const std::string& text, unsigned& value) {
    // Six digits at most keep the conversion in range; the leading zero test refuses "0" as well
    // as "02".
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
        text[0] == '0') {
        return false;
    }
    value = static_cast<unsigned>(std::stoul(text));
    return true;
}

} // namespace

bool parseShard(const std::string& text, Shard& shard, std::string& why) {
    std::string::size_type slash = text.find('/');
    Shard read;
    if (slash == std::string::npos || !readCount(text.substr(0, slash), read.index) ||
        !readCount(text.substr(slash + 1), read.count)) {
        why = "expected K/N, two whole numbers from 1 (for example 2/4), found \"" + text + "\"";
        return false;
    }
    if (read.index > read.count) {
        why = "the shard " + text + " does not exist: K runs from 1 to N";
        return false;
    }
    shard = read;
    return true;
}

std::vector<std::string> selectShard(const std::vector<ShardCandidate>& candidates, const Shard& shard) {
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return candidates[a].cost != candidates[b].cost ? candidates[a].cost > candidates[b].cost
                                                        : candidates[a].key < candidates[b].key;
    });
    std::vector<long long> load(shard.count, 0);
    std::vector<bool> chosen(candidates.size(), false);
    // With N = 2 and costs 5, 3, 3, 1, the loads go 5/0, 5/3, 5/6, 6/6, so shard 1 gets the first
    // and the last.
    for (std::size_t i : order) {
        const std::size_t least =
            static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        // A cost below 1 counts as 1, so such scenarios still spread out.
        load[least] += std::max<long long>(1, candidates[i].cost);
        chosen[i] = least + 1 == shard.index;
    }
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (chosen[i]) {
            paths.push_back(candidates[i].path);
        }
    }
    return paths;
}

} // namespace korvanesim
