// Sharded test runs: every scenario in exactly one shard whatever the order
// the files are listed in or the folder the checkout sits in, K/N from the
// option or KORVANE_SHARD, and the project's own runs never sharded by a
// KORVANE_SHARD they inherit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "SimulatorProcess.h"
#include "simulator/commands/ShardSelection.h"

using namespace simtest;
namespace fs = std::filesystem;
using korvanesim::Shard;
using korvanesim::ShardCandidate;

namespace {

// Tests sharding at three levels: selectShard and parseShard called directly, whole runs of
// korvane-sim test split in three, and the merging of the reports such runs write. The direct
// tests repeat each selection with the candidates reversed, because separate machines must reach
// the same split without talking to each other. The process tests gather the PASS lines of all
// shards and demand that they add up to the full suite without overlap. Merged reports must equal
// that of a single run apart from times.
TEST(ShardSelection, PutsEveryScenarioInExactlyOneShardWhateverTheOrderAndFolder) {
    const std::vector<std::string> keys = {"a-scenario.json", "b/c-scenario.json", "b/a-scenario.json",
                                           "z-scenario.json", "b-scenario.json",   "c/d/e-scenario.json",
                                           "B-scenario.json"};
    // Goes one beyond the seven keys, so the case of more shards than scenarios, with an empty
    // shard, is covered as well.
    for (unsigned count = 1; count <= 8; ++count) {
        std::vector<std::set<std::string>> byOrder;
        for (int order = 0; order < 2; ++order) {
            // Another machine: its own checkout folder, its file system's order.
            std::vector<ShardCandidate> candidates;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const std::string& key = order == 0 ? keys[i] : keys[keys.size() - 1 - i];
                // Only the path differs between the two machines. The key is the same on both, so
                // a choice based on the path would show as a difference.
                candidates.push_back(ShardCandidate{(order == 0 ? "/ci/one/" : "work/") + key, key});
            }
            std::set<std::string> all;
            std::size_t smallest = keys.size(), largest = 0;
            for (unsigned index = 1; index <= count; ++index) {
                std::vector<std::string> part = korvanesim::selectShard(candidates, Shard{index, count});
                smallest = std::min(smallest, part.size());
                largest = std::max(largest, part.size());
                for (const std::string& path : part) {
                    // Cuts the checkout folder off again. In "/ci/one/b/c-scenario.json" the
                    // search from position 4 finds the slash at 7, and the key starts at 8; in
                    // "work/" the first slash will do.
                    const std::string key = path.substr(path.find('/', order == 0 ? 4 : 0) + 1);
                    // The shard's number is part of the entry, so comparing the two sets at the
                    // end compares where each key went, not just which keys exist.
                    EXPECT_TRUE(all.insert(key + "@" + std::to_string(index)).second);
                }
            }
            EXPECT_EQ(all.size(), keys.size()) << count;
            // Without costs the shards may differ by one scenario at most: seven keys in three
            // shards give 3, 2 and 2.
            EXPECT_LE(largest - smallest, 1u) << count;
            byOrder.push_back(all);
        }
        EXPECT_EQ(byOrder[0], byOrder[1]) << "the shards differ between the two machines, N = " << count;
    }
}

// Shards balanced by cost: the long scenarios apart, each shard's total as
// even as the costs allow, the same on every machine.
TEST(ShardSelection, BalancesTheShardsByEachScenariosCost) {
    // The expected shards match placing the costliest scenario first, each into the lightest shard
    // so far. For 10, 7, 5, 4, 3 in two shards: 10 goes to the first, 7 and 5 to the second (12),
    // 4 to the first (14) and 3 to the second (15).
    const struct {
        std::vector<long long> costs; // of a-scenario.json, b-..., in that order
        unsigned count;
        std::vector<std::vector<std::string>> shards; // the keys of each shard, in the given order
    } cases[] = {
        {{864000, 60, 60, 864000}, 2, {{"a", "b"}, {"c", "d"}}},
        {{864000, 60, 60, 60}, 2, {{"a"}, {"b", "c", "d"}}},
        {{10, 7, 5, 4, 3}, 2, {{"a", "d"}, {"b", "c", "e"}}},
        {{1, 1, 1, 1, 1}, 2, {{"a", "c", "e"}, {"b", "d"}}},
        {{50, 40, 30, 20, 10, 1}, 3, {{"a", "f"}, {"b", "e"}, {"c", "d"}}},
    };
    for (const auto& c : cases) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            std::vector<ShardCandidate> candidates;
            for (std::size_t i = 0; i < c.costs.size(); ++i) {
                // The letter and the cost both come from this index, so a scenario keeps its cost
                // when the list is reversed.
                const std::size_t at = reversed ? c.costs.size() - 1 - i : i;
                const std::string key(1, static_cast<char>('a' + at));
                candidates.push_back(ShardCandidate{key, key, c.costs[at]});
            }
            for (unsigned index = 1; index <= c.count; ++index) {
                std::vector<std::string> part = korvanesim::selectShard(candidates, Shard{index, c.count});
                // Only membership is compared, so the order within a shard is taken out first.
                std::sort(part.begin(), part.end());
                EXPECT_EQ(part, c.shards[index - 1]) << "shard " << index << "/" << c.count << ", "
                                                     << (reversed ? "reversed" : "in order");
            }
        }
    }
}

TEST(ShardSelection, ReadsKOfN) {
    // Besides the smallest shard and an ordinary one, the table holds zero on either side, K above
    // N, a missing part, a leading space and a part too many. K above N has a message of its own,
    // as its form is right.
    const struct {
        const char* text;
        const char* why; // empty: accepted
    } cases[] = {
        {"1/1", ""},
        {"3/4", ""},
        {"0/4", "expected K/N, two whole numbers from 1 (for example 2/4), found \"0/4\""},
        {"5/4", "the shard 5/4 does not exist: K runs from 1 to N"},
        {"2", "expected K/N, two whole numbers from 1 (for example 2/4), found \"2\""},
        {"1/0", "expected K/N, two whole numbers from 1 (for example 2/4), found \"1/0\""},
        {" 1/2", "expected K/N, two whole numbers from 1 (for example 2/4), found \" 1/2\""},
        {"1/2/3", "expected K/N, two whole numbers from 1 (for example 2/4), found \"1/2/3\""},
    };
    for (const auto& c : cases) {
        Shard shard;
        std::string why;
        // The result must be true exactly when no reason is expected, and the reason must stay
        // empty on success.
        EXPECT_EQ(korvanesim::parseShard(c.text, shard, why), std::string(c.why).empty()) << c.text;
        EXPECT_EQ(why, c.why);
    }
}

// The scenario files korvane-sim test ran, from its PASS lines.
std::set<std::string> ran(const std::string& out, const std::string& folder) {
    std::set<std::string> names;
    // A path starts six characters after the match, past "PASS  ", and ends before the " (" that
    // opens the counts.
    for (std::size_t at = out.find("PASS  "); at != std::string::npos; at = out.find("PASS  ", at + 1)) {
        std::string path = out.substr(at + 6, out.find(" (", at) - at - 6);
        // The folder must come without a trailing slash, because one character more than its
        // length is cut off.
        names.insert(path.substr(folder.size() + 1));
    }
    return names;
}

TEST(Shards, TogetherRunEveryScenarioOnceFromTheOptionOrTheEnvironment) {
    TemporaryDirectory dir;
    // No expectations are needed: the scenario passes by running, and the PASS line is all that is
    // read.
    const std::string scenario = R"({"period": 1, "duration": 5, "record": ["room1.t.out"]})";
    std::set<std::string> all;
    for (const char* name : {"a", "b/c", "b/d", "e", "f"}) {
        std::string path = dir.file(std::string("suite/") + name + "-scenario.json");
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, scenario);
        all.insert(std::string(name) + "-scenario.json");
    }
    const std::string suite = dir.file("suite");
    std::set<std::string> together;
    for (const char* k : {"1", "2", "3"}) {
        ProcessSetup byOption;
        byOption.arguments = {"test", suite, "--shard", std::string(k) + "/3"};
        ProcessSetup byEnvironment;
        byEnvironment.arguments = {"test", suite};
        byEnvironment.environment = {std::string("KORVANE_SHARD=") + k + "/3"};
        // A Kubernetes indexed Job: its pod's index from 0, the count as the Job sets it.
        ProcessSetup byJobIndex;
        byJobIndex.arguments = {"test", suite};
        // The Job counts from 0 and the shards from 1, so shard 1/3 belongs to index 0.
        byJobIndex.environment = {"JOB_COMPLETION_INDEX=" + std::to_string(std::stoi(k) - 1), "KORVANE_SHARD_COUNT=3"};
        ProcessResult option = runSimulatorWith(byOption);
        ProcessResult environment = runSimulatorWith(byEnvironment);
        ProcessResult jobIndex = runSimulatorWith(byJobIndex);
        EXPECT_EQ(option.exitStatus, 0) << option.out << option.err;
        EXPECT_EQ(option.out.substr(0, 9), std::string("shard ") + k + "/3");
        EXPECT_EQ(ran(option.out, suite), ran(environment.out, suite));
        EXPECT_EQ(jobIndex.out.substr(0, 9), std::string("shard ") + k + "/3") << jobIndex.err;
        EXPECT_EQ(ran(option.out, suite), ran(jobIndex.out, suite));
        for (const std::string& name : ran(option.out, suite)) {
            // The set spans all three rounds, so an insert that fails means an earlier shard
            // already ran this scenario.
            EXPECT_TRUE(together.insert(name).second) << name << " ran in two shards";
        }
    }
    // Together with the check for duplicates this makes the split complete: nothing ran twice and
    // nothing was left out.
    EXPECT_EQ(together, all);

    // Each shard's JUnit report says which it is.
    ProcessResult reported = runSimulator({"test", suite, "--shard", "2/3", "--junit", dir.file("2.xml")});
    EXPECT_EQ(reported.exitStatus, 0);
    EXPECT_NE(readFile(dir.file("2.xml")).find("<testsuites name=\"korvane-sim test, shard 2/3\""),
              std::string::npos);

    // The option wins over the environment; a bad K/N is bad input.
    ProcessSetup both;
    // With 1/1 the whole suite runs, while the 2/3 in the environment would run only a part, so
    // the result tells which of the two was used.
    both.arguments = {"test", suite, "--shard", "1/1"};
    both.environment = {"KORVANE_SHARD=2/3"};
    EXPECT_EQ(ran(runSimulatorWith(both).out, suite), all);
    ProcessSetup bad;
    bad.arguments = {"test", suite};
    bad.environment = {"KORVANE_SHARD=3"};
    ProcessResult refused = runSimulatorWith(bad);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err,
              "korvane-sim: KORVANE_SHARD=3: expected K/N, two whole numbers from 1 (for example "
              "2/4), found \"3\"\n");

    // KORVANE_SHARD wins over a Job's index; an index without its count, or out of it, is bad input.
    ProcessSetup shardAndIndex;
    shardAndIndex.arguments = {"test", suite};
    // By itself the index would mean shard 2/3, so a full run shows that KORVANE_SHARD decided.
    shardAndIndex.environment = {"KORVANE_SHARD=1/1", "JOB_COMPLETION_INDEX=1", "KORVANE_SHARD_COUNT=3"};
    EXPECT_EQ(ran(runSimulatorWith(shardAndIndex).out, suite), all);
    // In turn: no count, an index of 3 where three shards allow 0 to 2, and an index that is no
    // number. The first entry of each list is the one the message must begin with.
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{"JOB_COMPLETION_INDEX=1"},
          std::vector<std::string>{"JOB_COMPLETION_INDEX=3", "KORVANE_SHARD_COUNT=3"},
          std::vector<std::string>{"JOB_COMPLETION_INDEX=x", "KORVANE_SHARD_COUNT=3"}}) {
        ProcessSetup indexed;
        indexed.arguments = {"test", suite};
        indexed.environment = environment;
        ProcessResult result = runSimulatorWith(indexed);
        EXPECT_EQ(result.exitStatus, 2) << environment.front() << ": " << result.out;
        EXPECT_EQ(result.err.rfind("korvane-sim: " + environment.front(), 0), 0u) << result.err;
    }

    // A CI job's KORVANE_SHARD does not reach the project's own runs.
    ::setenv("KORVANE_SHARD", "2/3", 1);
    // Uses the plain helper without an environment of its own while this process has KORVANE_SHARD
    // set; the full suite must still run.
    ProcessResult inherited = runSimulator({"test", suite});
    ::unsetenv("KORVANE_SHARD");
    EXPECT_EQ(ran(inherited.out, suite), all);
}

// What a report says but for the times it took.
std::string withoutTimes(const std::string& xml) {
    // Times occur in two forms, as time attributes and as " in 1.2 s" within texts, and both are
    // replaced so that the rest can be compared character by character.
    return std::regex_replace(std::regex_replace(xml, std::regex("time=\"[0-9.]+\""), "time=\"T\""),
                              std::regex(" in [0-9.]+ s"), " in T s");
}

TEST(Shards, TheirReportsMergeIntoTheOneASingleRunWrites) {
    TemporaryDirectory dir;
    const std::string passing = R"({"period": 1, "duration": 5, "record": ["room1.t.out"]})";
    // The &, < and > in the note must survive being written, read by the merge and written again
    // without being escaped twice or lost.
    const std::string failing = R"({"period": 1, "duration": 5, "record": ["room1.t.out"], "expect": [
      {"note": "wrong & on <purpose>", "variable": "room1.t.out", "at": 3, "equals": 1}]})";
    // Two passing files, two failing ones and one that is refused for its negative period give the
    // merge each kind of result to add up.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a", passing}, {"b/c", failing}, {"b/d", passing}, {"e", "{\"period\": -1}"}, {"f", failing}};
    for (const auto& file : files) {
        const std::string path = dir.file("suite/" + file.first + "-scenario.json");
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, file.second);
    }
    const std::string suite = dir.file("suite");
    runSimulator({"test", suite, "--junit", dir.file("single.xml")});
    std::vector<std::string> merge = {"report", "merge"};
    for (const char* k : {"1", "2", "3"}) {
        // The exit status is not looked at, since some of these scenarios fail on purpose; only
        // the report matters here.
        runSimulator({"test", suite, "--shard", std::string(k) + "/3", "--junit", dir.file(std::string(k) + ".xml")});
        merge.push_back(dir.file(std::string(k) + ".xml"));
    }
    merge.insert(merge.end(), {"--junit", dir.file("merged.xml")});
    ProcessResult merged = runSimulator(merge);
    // The merge reports its own success: it gives 0 although the merged results hold failures and
    // an error.
    EXPECT_EQ(merged.exitStatus, 0) << merged.err;
    EXPECT_EQ(merged.out, "merged 3 reports into " + dir.file("merged.xml") + ": 2 passed, 2 failed, 1 error\n");
    // The order of suites and cases counts too, so the merge has to restore the order of the
    // single run from shards that split the folder b between them or not.
    EXPECT_EQ(withoutTimes(readFile(dir.file("merged.xml"))), withoutTimes(readFile(dir.file("single.xml"))));

    // A scenario in two reports ran twice; what is not a report is refused.
    writeFile(dir.file("notes.xml"), "<notes/>");
    for (const std::vector<std::string>& inputs : {std::vector<std::string>{dir.file("1.xml"), dir.file("1.xml")},
                                                   std::vector<std::string>{dir.file("notes.xml")}}) {
        std::vector<std::string> arguments = {"report", "merge"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"--junit", dir.file("refused.xml")});
        ProcessResult refused = runSimulator(arguments);
        EXPECT_EQ(refused.exitStatus, 2) << refused.out;
        // A refused merge must leave no output file behind, not even an empty one.
        EXPECT_FALSE(fileExists(dir.file("refused.xml")));
    }
}

} // namespace
