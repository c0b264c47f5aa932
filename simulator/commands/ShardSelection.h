#ifndef KORVANE_SIM_COMMANDS_SHARD_SELECTION_H
#define KORVANE_SIM_COMMANDS_SHARD_SELECTION_H

#include <string>
#include <vector>

namespace korvanesim {

// Shard K of N (K from 1): one machine's part of a test run.
struct Shard {
    unsigned index = 1;
    unsigned count = 1;
};

// Reads "K/N"; false with why.
bool parseShard(const std::string& text, Shard& shard, std::string& why);

// A scenario found by the test command: its path as opened, and the key that
// places it in a shard (its path relative to the folder it was found under,
// or the file's own name when it was given directly).
struct ShardCandidate {
    std::string path;
    std::string key;
    long long cost = 1; // what running it takes: cycles × instances, from its files
};

// The candidates of one shard, in their given order. Every candidate goes to
// exactly one shard: the costliest first (equal costs by key, bytes, then
// given order), each to the shard with the least cost so far (the lowest
// index of equals). Keys and costs do not depend on the checkout's folder
// or the order a file system lists files in, so N machines together run
// each scenario exactly once; a long scenario gets a shard of its own
// rather than sharing one, and equal costs deal out by key, the shards
// differing in size by one at most.
std::vector<std::string> selectShard(const std::vector<ShardCandidate>& candidates, const Shard& shard);

} // namespace korvanesim

#endif
