/*
 * Gathers one time in CPU nanoseconds and the counters for each benchmark name while the library
 * reports its runs, then prints them as Markdown tables with ratios and goals. Both halves meet in
 * the results map, filled by ReportRuns and read by name in printSummary, so the summary has to
 * come after the runs. The name is the only link between a benchmark and its table cell: a renamed
 * benchmark loses its row or shows "-". Counters are read with at(), which throws if a benchmark
 * that did run never set the one its table needs.
 */
#include "bench/RatioReport.h"

#include <cstdio>
#include <fstream>
#include <thread>

#include "bench/MapperRig.h"

namespace bench {

namespace {

// SAME_INTERFACE_GOAL and CHECKED_HAND_GOAL are only printed in the explanatory text, as those two
// are judged in instructions elsewhere. The other goals decide a "met" or "MISSED" in the tables.
constexpr double CYCLE_RATIO_GOAL = 2.0;
constexpr double SAME_INTERFACE_GOAL = 1.25;
constexpr double CHECKED_HAND_GOAL = 1.10;
constexpr double ROOMS_RATIO_GOAL = 2.0;
constexpr double HEAP_PER_INSTANCE_GOAL = 4096.0;
// "Flat" per instance: 10,000 instances cost at most this much more per instance than 100.
constexpr double FLAT_TOLERANCE = 0.05;

// Takes the first matching line, so one processor speaks for the machine. If the file cannot be
// opened, the loop ends at once and the result is "unknown".
std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.compare(0, 10, "model name") == 0) {
            const std::size_t colon = line.find(':');
            // Skips the colon and the blank after it; a line without a colon is returned whole.
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

// The pattern must take exactly one double. Text beyond 63 characters is cut off. Formatting here
// leaves the stream's own precision alone, so the goals written directly to it keep their short
// form.
std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), pattern, value);
    return buffer;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

} // namespace

// May be called many times; results build up across the calls, and the usual console lines are
// printed first.
void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // A failed run has no usable time. It still shows on the console but is not stored.
        if (run.error_occurred) {
            continue;
        }
        // With repetitions the median stands for the benchmark; without, the single run.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Mean, standard deviation and the other aggregates carry the same run name as the median,
        // so without this check they would overwrite it.
        if (run.run_type != Run::RT_Iteration && !median) {
            continue;
        }
        std::string name = run.run_name.str();
        // The library appends this suffix to benchmarks that use manual time. Without it
        // "rooms/lean/1/manual_time" is found as "rooms/lean/1".
        const std::string manualSuffix = "/manual_time";
        if (name.size() > manualSuffix.size() &&
            name.compare(name.size() - manualSuffix.size(), manualSuffix.size(), manualSuffix) == 0) {
            name.erase(name.size() - manualSuffix.size());
        }
        const auto known = results.find(name);
        // A median, once stored, is not replaced by a single repetition. A median does replace a
        // single run, and among single runs the last one wins.
        if (known != results.end() && known->second.isMedian && !median) {
            continue;
        }
        Result result;
        result.isMedian = median;
        // Units per second, such as 1000 for milliseconds: 2.5 ms / 1000 * 1e9 gives 2,500,000 ns.
        const double perSecond = benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& counter : run.counters) {
            result.counters[counter.first] = counter.second.value;
        }
        // With manual timing the adjusted real time holds the measured seconds per iteration. A
        // batch is divided out here, so 50,000 ns for 1000 cycles is stored as 50. Room runs keep
        // the time of the whole iteration, and printSummary divides it by their instance-cycles.
        const auto batch = result.counters.find("cycles_per_iteration");
        if (batch != result.counters.end()) {
            // Timed by hand on the thread's CPU clock, a batch per iteration.
            result.cpuNs = run.GetAdjustedRealTime() / perSecond * 1e9 / batch->second;
        } else if (result.counters.count("instance_cycles_per_iteration") != 0) {
            // The same clock, a round of every room (or several) per iteration.
            result.cpuNs = run.GetAdjustedRealTime() / perSecond * 1e9;
        } else {
            result.cpuNs = run.GetAdjustedCPUTime() / perSecond * 1e9;
        }
        // The map sorts by name, so the order of first appearance is kept apart, each name once.
        if (known == results.end()) {
            order.push_back(name);
        }
        results[name] = result;
    }
}

// Returns null for a name that was not stored, and unlike operator[] adds no entry. The pointer
// refers into the map.
const RatioReport::Result* RatioReport::find(const std::string& name) const {
    const auto found = results.find(name);
    return found == results.end() ? nullptr : &found->second;
}

void RatioReport::printSummary(std::ostream& out) const {
    out << "\n## Summary (CPU time per operation)\n";
    out << "machine: " << std::thread::hardware_concurrency() << " CPUs, " << cpuModel() << "\n";

    out << "\n### Mapper cycle on the reference host, ratio to the plain-int baseline (goal <= "
        << CYCLE_RATIO_GOAL << ", 0 allocations)\n";
    out << "(lean host: the same cycle on a host that only locks one mutex and stores each write,"
           " as the baseline's host does; hand: the mapper's cycle written by hand against the same"
           " host interface on the lean host, goal: lean host <= "
        << SAME_INTERFACE_GOAL << " x hand, in instructions: bench/instruction-ratios)\n";
    out << "(checked hand: the same hand cycle with the library's two checks per read, readable and int;"
           " goal: lean host <= "
        << CHECKED_HAND_GOAL << " x checked hand, in instructions: bench/instruction-ratios)\n";
    out << "| mode | baseline ns | cycle ns | ratio | lean-host cycle ns | lean ratio | hand ns"
           " | lean / hand | checked hand ns | lean / checked hand | allocs/cycle (ref. / lean) | goal |\n"
           "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (int m = 0; m < MODE_COUNT; ++m) {
        const Result* cycle = find(std::string("cycle/") + MODES[m].name);
        const Result* baseline = find(std::string("baseline/") + MODES[m].name);
        const Result* lean = find(std::string("lean/") + MODES[m].name);
        const Result* hand = find(std::string("hand/") + MODES[m].name);
        const Result* checked = find(std::string("checked_hand/") + MODES[m].name);
        // These two make the ratio, so the row needs both; the lean and hand columns fall back to
        // "-".
        if (cycle == nullptr || baseline == nullptr) {
            continue;
        }
        const double ratio = cycle->cpuNs / baseline->cpuNs;
        const double allocs = cycle->counters.at("allocs_per_cycle");
        // Zero when there is no lean run, so its absence alone cannot turn the verdict to
        // "MISSED".
        const double leanAllocs = lean ? lean->counters.at("allocs_per_cycle") : 0;
        out << "| " << MODES[m].name << " | " << format("%.1f", baseline->cpuNs) << " | "
            << format("%.1f", cycle->cpuNs) << " | " << format("%.2f", ratio) << " | "
            << (lean ? format("%.1f", lean->cpuNs) : "-") << " | "
            << (lean ? format("%.2f", lean->cpuNs / baseline->cpuNs) : "-") << " | "
            << (hand ? format("%.1f", hand->cpuNs) : "-") << " | "
            << (lean && hand ? format("%.2f", lean->cpuNs / hand->cpuNs) : "-") << " | "
            << (checked ? format("%.1f", checked->cpuNs) : "-") << " | "
            << (lean && checked ? format("%.2f", lean->cpuNs / checked->cpuNs) : "-") << " | "
            << format("%g", allocs) << " / " << (lean ? format("%g", leanAllocs) : "-") << " | "
            << verdict(ratio <= CYCLE_RATIO_GOAL && allocs == 0 && leanAllocs == 0) << " |\n";
    }

    // The cycle without partners is the reference for the cost per copy, so without it the whole
    // table is left out.
    const Result* none = find("partners/0");
    if (none != nullptr) {
        out << "\n### Import/export partners (follow mode, one copy per partner)\n";
        out << "| partners | cycle ns | ns per copy | allocs/cycle |\n|---|---|---|---|\n";
        for (int partners : {0, 4, 16}) {
            const Result* run = find("partners/" + std::to_string(partners));
            if (run == nullptr) {
                continue;
            }
            // Subtracting the cycle without partners leaves the copies: 100 ns with 4 partners
            // against 60 ns with none is 10 ns each. The row for 0 has nothing to divide by.
            const std::string perCopy =
                partners == 0 ? "-" : format("%.1f", (run->cpuNs - none->cpuNs) / partners);
            out << "| " << partners << " | " << format("%.1f", run->cpuNs) << " | " << perCopy << " | "
                << format("%g", run->counters.at("allocs_per_cycle")) << " |\n";
        }
    }

    const Result* oneRoom = find("rooms/reference/1");
    if (oneRoom != nullptr) {
        out << "\n### korvane-sim's default room at scale (CPU time per instance-cycle; goal: 10,000 rooms "
               "<= "
            << ROOMS_RATIO_GOAL << " x one room)\n";
        out << "(touched fields: only the fields of the rooms' variables a cycle reads, through each room's "
               "list; the floors: only the lines a room-cycle must touch, each field by an instruction of "
               "its "
               "own in memory order or scattered, or by one loop over each room's variables (listed); a "
               "floor's ratio that counts is to one room's whole cycle, the last column)\n";
        out << "| host | 1 room ns | 10,000 rooms ns | ratio | ratio to one reference-host room | goal |\n"
               "|---|---|---|---|---|---|\n";
        // The stored time covers a whole iteration: 2,000,000 ns over 10,000 instance-cycles is
        // 200 ns. Every host's last ratio is taken against this figure.
        const double perOneRoom = oneRoom->cpuNs / oneRoom->counters.at("instance_cycles_per_iteration");
        for (const char* host :
             {"lean", "reference", "touched_fields", "floor_in_order", "floor_listed", "floor_scattered"}) {
            const Result* one = find(std::string("rooms/") + host + "/1");
            const Result* many = find(std::string("rooms/") + host + "/10000");
            if (one == nullptr || many == nullptr) {
                continue;
            }
            const double perOne = one->cpuNs / one->counters.at("instance_cycles_per_iteration");
            const double perMany = many->cpuNs / many->counters.at("instance_cycles_per_iteration");
            // Only real cycles are held to the goal; the touched fields and the floors are there
            // for comparison and get "-".
            const bool isCycle = std::string(host) == "lean" || std::string(host) == "reference";
            out << "| " << host << " | " << format("%.1f", perOne) << " | " << format("%.1f", perMany)
                << " | " << format("%.2f", perMany / perOne) << " | " << format("%.2f", perMany / perOneRoom)
                << " | " << (isCycle ? verdict(perMany / perOne <= ROOMS_RATIO_GOAL) : "-") << " |\n";
        }
    }

    out << "\n### Conversions (baseline: std::from_chars / std::to_chars into a std::string)\n";
    out << "| conversion | ns | baseline ns | ratio | allocs/op |\n|---|---|---|---|---|\n";
    for (const std::string& name : order) {
        if (name.compare(0, 5, "conv/") != 0 && name.compare(0, 6, "alert/") != 0) {
            continue;
        }
        // Baselines get no row of their own; they fill the baseline column of the conversion whose
        // name they extend.
        if (name.find("/from_chars") != std::string::npos || name.find("/to_chars") != std::string::npos) {
            continue;
        }
        // Cannot throw, since ReportRuns stores a result for every name it adds to the order.
        const Result& run = results.at(name);
        // A conversion is looked up with either baseline suffix; with neither, its baseline and
        // ratio show "-".
        const Result* baseline = find(name + "/from_chars");
        if (baseline == nullptr) {
            baseline = find(name + "/to_chars");
        }
        out << "| " << name << " | " << format("%.1f", run.cpuNs) << " | "
            << (baseline ? format("%.1f", baseline->cpuNs) : "-") << " | "
            << (baseline ? format("%.1f", run.cpuNs / baseline->cpuNs) : "-") << " | "
            << format("%g", run.counters.at("allocs_per_op")) << " |\n";
    }

    out << "\n### Scale (library heap only: host calls are not counted, host variables exist beforehand)\n";
    out << "| instances | create us/instance | heap B/instance | allocs/instance | allocated B/instance"
           " | B left after destroy | cycle ns/instance |\n|---|---|---|---|---|---|---|\n";
    const Result* heap100 = find("scale/create/100");
    const Result* heap10000 = find("scale/create/10000");
    for (int instances : {1, 100, 10000}) {
        const Result* create = find("scale/create/" + std::to_string(instances));
        const Result* cycle = find("scale/cycle/" + std::to_string(instances));
        if (create == nullptr) {
            continue;
        }
        // The time is that of creating all instances: 3,000,000 ns for 100 of them is 30 us each.
        out << "| " << instances << " | " << format("%.2f", create->cpuNs / 1000.0 / instances) << " | "
            << format("%.0f", create->counters.at("heap_B_per_instance")) << " | "
            << format("%.1f", create->counters.at("allocs_per_instance")) << " | "
            << format("%.0f", create->counters.at("allocated_B_per_instance")) << " | "
            << format("%.0f", create->counters.at("heap_B_left_after_destroy")) << " | "
            << (cycle ? format("%.1f", cycle->cpuNs / instances) : "-") << " |\n";
    }
    // Flatness compares two sizes, so both runs are needed. Only growth is limited: 2000 B at 100
    // instances and 2080 B at 10,000 give 1.04, within 1.05, and a smaller figure at 10,000 passes
    // too.
    if (heap100 != nullptr && heap10000 != nullptr) {
        const double small = heap100->counters.at("heap_B_per_instance");
        const double large = heap10000->counters.at("heap_B_per_instance");
        out << "\nheap per instance at 10,000: " << format("%.0f", large)
            << " B (goal <= " << HEAP_PER_INSTANCE_GOAL << "): " << verdict(large <= HEAP_PER_INSTANCE_GOAL)
            << "\n";
        out << "flat from 100 to 10,000: " << format("%.3f", large / small)
            << "x (goal <= " << 1 + FLAT_TOLERANCE << "): " << verdict(large / small <= 1 + FLAT_TOLERANCE)
            << "\n";
    }
}

} // namespace bench
