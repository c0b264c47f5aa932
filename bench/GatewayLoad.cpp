// korvane-gateway under load on loopback: N instances at a 1 s period, R input
// messages per instance per second for S seconds against a real mosquitto.
// Prints the missed cycles, the latency from an input's publish to the output
// that carries it (as the subscriber receives both), the gateway's CPU time per
// 1,000 instance-cycles and its resident memory over the run. With ONLINE, a
// dashboard's status gets that many "online" messages a second (discovery
// on): what any client allowed there can do, which must keep memory flat.
// Usage: korvane_gateway_load GATEWAY LIBRARY CONFIG_EXAMPLE [INSTANCES [SECONDS [RATE [ONLINE]]]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mosquitto.h>
#include <nlohmann/json.hpp>

#include "tests/gateway/MosquittoBroker.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// text with every "from" replaced by "to".
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Observed {
    std::mutex mutex;
    // instance -> (output value -> receive time, s since start)
    std::vector<std::map<long long, double>> outputs;
    std::string counters;
    Clock::time_point start;
};

void onMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    Observed& seen = *static_cast<Observed*>(self);
    const double at = secondsSince(seen.start);
    std::string topic = message->topic;
    std::string payload(static_cast<const char*>(message->payload),
                        static_cast<std::size_t>(message->payloadlen));
    std::lock_guard<std::mutex> guard(seen.mutex);
    if (topic.size() > 9 && topic.compare(topic.size() - 9, 9, "/counters") == 0) {
        seen.counters = payload;
        return;
    }
    // korvane/b/r<k>/t
    std::size_t r = topic.find("/r");
    std::size_t k = std::stoul(topic.substr(r + 2));
    seen.outputs.at(k).emplace(std::stoll(payload), at);
}

long long procField(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, key.size(), key) == 0) {
            return std::stoll(line.substr(key.size() + 1));
        }
    }
    return -1;
}

double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoll(field);
        } else if (i == 15) {
            stime = std::stoll(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s GATEWAY LIBRARY CONFIG_EXAMPLE [INSTANCES [SECONDS [RATE [ONLINE]]]]\n",
                     argv[0]);
        return 2;
    }
    const std::string gatewayPath = argv[1];
    const std::string library = argv[2];
    const int instances = argc > 4 ? std::stoi(argv[4]) : 1000;
    const int seconds = argc > 5 ? std::stoi(argv[5]) : 60;
    const int rate = argc > 6 ? std::stoi(argv[6]) : 10;
    const int onlineRate = argc > 7 ? std::stoi(argv[7]) : 0;

    char dirTemplate[] = "/tmp/korvane-gateway-load-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    gwtest::MosquittoBroker broker(dir, {{"gateway", "gw", {"topic readwrite korvane/#"}},
                                         {"load", "load", {"topic readwrite korvane/#"}}});

    // N copies of the example's instance, smoothing off, each with its own host variables.
    std::ifstream exampleFile(argv[3]);
    json example = json::parse(exampleFile);
    json config = example;
    config.erase("$schema");
    config["hostVariables"] = json::array();
    config["instances"] = json::array();
    json gateway = {
        {"broker", {{"port", broker.port()}, {"username", "gateway"}, {"passwordFile", dir + "/gw.pass"}}},
        {"topicPrefix", "korvane/b"},
        {"period", 1},
        {"status", {{"every", 1}}},
        {"inputs", json::array()},
        {"outputs", json::array()}};
    if (onlineRate > 0) {
        gateway["discovery"] = {{"prefix", "korvane/ha"}};
    }
    for (int k = 0; k < instances; ++k) {
        const std::string room = "r" + std::to_string(k);
        json instance = json::parse(replaced(example["instances"][0].dump(), "room1", room));
        instance["variableGroups"]["settings"]["setting.t.smooth"]["default"] = "0";
        config["instances"].push_back(instance);
        for (const char* kind : {"sensor.%s.t", "sensor.%s.err", "bus.%s.t", "bus.%s.err"}) {
            char name[64];
            std::snprintf(name, sizeof name, kind, room.c_str());
            config["hostVariables"].push_back({{"name", name}, {"type", "T_INT"}, {"default", "0"}});
        }
        gateway["inputs"].push_back({{"variable", "sensor." + room + ".t"}, {"topic", "~/" + room + "/in"}});
        gateway["outputs"].push_back(
            {{"variable", "bus." + room + ".t"}, {"topic", "~/" + room + "/t"}, {"retain", false}});
    }
    std::ofstream(dir + "/config.json") << config.dump();
    std::ofstream(dir + "/gateway.json") << gateway.dump();
    std::ofstream(dir + "/gw.pass") << "gw\n";
    ::chmod((dir + "/gw.pass").c_str(), 0600);

    Observed seen;
    seen.outputs.resize(static_cast<std::size_t>(instances));
    mosquitto_lib_init();
    struct mosquitto* sub = mosquitto_new(nullptr, true, &seen);
    mosquitto_username_pw_set(sub, "load", "load");
    mosquitto_message_callback_set(sub, onMessage);
    struct mosquitto* pub = mosquitto_new(nullptr, true, nullptr);
    mosquitto_username_pw_set(pub, "load", "load");
    if (mosquitto_connect(sub, "127.0.0.1", broker.port(), 60) != MOSQ_ERR_SUCCESS ||
        mosquitto_connect(pub, "127.0.0.1", broker.port(), 60) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "cannot connect the load clients\n");
        return 1;
    }
    mosquitto_subscribe(sub, nullptr, "korvane/b/+/t", 0);
    mosquitto_subscribe(sub, nullptr, "korvane/b/status/counters", 0);
    mosquitto_loop_start(sub);
    mosquitto_loop_start(pub);

    seen.start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int err = ::open((dir + "/gateway.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::execl(gatewayPath.c_str(), gatewayPath.c_str(), "--library", library.c_str(), "--config",
                (dir + "/config.json").c_str(), "--gateway", (dir + "/gateway.json").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The gateway is up once its first counters arrive (bounded: 30 s).
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard<std::mutex> guard(seen.mutex);
            if (!seen.counters.empty()) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // published[k][value] = time; values unique per instance and rising.
    std::vector<std::map<long long, double>> published(static_cast<std::size_t>(instances));
    std::vector<long long> rssKb;
    const Clock::time_point loadStart = Clock::now();
    const double cpuBefore = cpuSeconds(pid);
    long long value = 1000;
    for (int slot = 0; slot < seconds * rate; ++slot) {
        std::this_thread::sleep_until(loadStart + std::chrono::microseconds(1000000LL * slot / rate));
        ++value;
        for (int k = 0; k < instances; ++k) {
            const std::string topic = "korvane/b/r" + std::to_string(k) + "/in";
            const std::string payload = std::to_string(value);
            published[static_cast<std::size_t>(k)][value] = secondsSince(seen.start);
            mosquitto_publish(pub, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                              0, false);
        }
        for (int i = 0; i < onlineRate / rate; ++i) {
            mosquitto_publish(pub, nullptr, "korvane/ha/status", 6, "online", 0, false);
        }
        if (slot % (rate * 5) == 0) {
            rssKb.push_back(procField(pid, "VmRSS:"));
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the last cycle's outputs arrive
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const long long peakKb = procField(pid, "VmHWM:");
    rssKb.push_back(procField(pid, "VmRSS:"));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    mosquitto_loop_stop(pub, true);
    mosquitto_loop_stop(sub, true);

    // Each input's latency: until the first output that carries it or a later
    // input (a cycle applies only the last message of a topic).
    std::vector<double> latencies;
    std::size_t unmatched = 0;
    {
        std::lock_guard<std::mutex> guard(seen.mutex);
        for (int k = 0; k < instances; ++k) {
            const std::map<long long, double>& outputs = seen.outputs[static_cast<std::size_t>(k)];
            for (const auto& input : published[static_cast<std::size_t>(k)]) {
                // The mapper's calibration of -5 tenths: output = input - 5.
                auto output = outputs.lower_bound(input.first - 5);
                if (output == outputs.end()) {
                    ++unmatched;
                    continue;
                }
                latencies.push_back(output->second - input.second);
            }
        }
    }
    json counters = json::parse(seen.counters.empty() ? "{}" : seen.counters);
    const long long cycles = counters.value("cycles", 0LL);
    std::printf(
        "korvane-gateway under load: %d instances, 1 s period, %d messages per instance per second, %d s\n",
        instances, rate, seconds);
    if (onlineRate > 0) {
        std::printf("  and %d \"online\" messages a second on the dashboard's status; dropped messages %lld\n",
                    onlineRate, counters.value("droppedMessages", -1LL));
    }
    std::printf("  exit status %d; cycles %lld, overruns %lld, skipped cycles %lld, refused %lld\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, cycles, counters.value("overruns", -1LL),
                counters.value("skippedCycles", -1LL), counters.value("refusedMessages", -1LL));
    std::printf(
        "  latency input publish -> output publish: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu inputs, %zu "
        "never reflected)\n",
        1000 * percentile(latencies, 0.5), 1000 * percentile(latencies, 0.99),
        1000 * percentile(latencies, 1.0), latencies.size(), unmatched);
    std::printf("  CPU time of the gateway: %.3f s over the load, %.3f ms per 1,000 instance-cycles\n", cpu,
                cycles > 0 ? 1000 * cpu / (static_cast<double>(seconds) * instances / 1000.0) : 0.0);
    std::printf("  resident memory every 5 s (MiB):");
    for (long long kb : rssKb) {
        std::printf(" %.1f", static_cast<double>(kb) / 1024);
    }
    std::printf("; peak %.1f MiB\n", static_cast<double>(peakKb) / 1024);
    gwtest::runShell("rm -rf " + dir);
    return 0;
}
