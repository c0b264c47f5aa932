/*
 * Builds this run's identity, writes it as JSON and ranks another run's announcement against it.
 * Start time decides, with the id as tie-break, so two runs judging each other reach opposite
 * verdicts and just one of them sees a newer run.
 */
#include "gateway/TwinWatch.h"

#include <chrono>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace korvanegw {

TwinWatch::TwinWatch(RunIdentity own) : self(std::move(own)) {}

RunIdentity TwinWatch::thisRun() {
    RunIdentity run;
    std::random_device random;
    // Four 32-bit numbers of eight hex digits each, and the terminating zero.
    char id[33];
    std::snprintf(id, sizeof id, "%08x%08x%08x%08x", random(), random(), random(), random());
    run.id = id;
    // Zeroed and passed one byte short, so a truncated name still ends in a zero.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) {
        run.host = host;
    }
    run.pid = static_cast<long long>(::getpid());
    run.startedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return run;
}

std::string TwinWatch::payload() const {
    nlohmann::json json = {
        {"run", self.id}, {"host", self.host}, {"pid", self.pid}, {"started", self.startedMs}};
    return json.dump();
}

TwinWatch::Verdict TwinWatch::judge(const std::string& payload, RunIdentity& other, long long nowMs) const {
    // With exceptions off, bad JSON gives a discarded value, which is_object refuses below.
    nlohmann::json json = nlohmann::json::parse(payload, nullptr, false);
    if (!json.is_object() || !json.contains("run") || !json["run"].is_string() || !json.contains("started") ||
        !json["started"].is_number_integer()) {
        return Verdict::UNREADABLE;
    }
    other.id = json["run"].get<std::string>();
    // Returns with only other's id filled in.
    if (other.id == self.id) {
        return Verdict::OWN;
    }
    other.startedMs = json["started"].get<long long>();
    other.host = json.contains("host") && json["host"].is_string() ? json["host"].get<std::string>() : "";
    other.pid = json.contains("pid") && json["pid"].is_number_integer() ? json["pid"].get<long long>() : 0;
    // At nowMs 1000000 a start of 1060000 is still ranked; 1060001 is FUTURE.
    if (other.startedMs > nowMs + CLOCK_SKEW_MS) {
        return Verdict::FUTURE;
    }
    // Equal starts: the larger id counts as newer, on both sides alike.
    const bool newer =
        other.startedMs != self.startedMs ? other.startedMs > self.startedMs : other.id > self.id;
    return newer ? Verdict::NEWER : Verdict::OLDER;
}

std::string describeRun(const RunIdentity& run) {
    return "run " + run.id + " on " + (run.host.empty() ? "an unnamed host" : run.host) + ", process " +
           std::to_string(run.pid);
}

} // namespace korvanegw
