// korvane-gateway under load on loopback: N instances at a period of P ms, R
// input messages per instance per second for S seconds against a real
// mosquitto, each message sent at a random phase of the period (uniform, so
// that an input waits for the next boundary half a period in the median and a
// whole one at worst), or with --bursts all of a round at once. The same load
// then drives a zero-work relay in the gateway's place (the same library and
// broker; it forwards each input to its output at once), so that what the
// transport costs stands beside what the gateway adds.
// Prints, for each, the missed cycles, the latency from an input's publish to
// the output that carries it (as the subscriber receives both), its CPU time
// per message and per 1,000 instance-cycles, the broker's per message routed,
// and its resident memory over the run;
// for the gateway also how long after a cycle's first output the middle and the
// last one reach the subscriber (what publishing a cycle's outputs together costs).
// With ONLINE, a dashboard's status gets that many "online" messages a second
// (discovery on): what any client allowed there can do, which must keep memory flat.
// Usage: korvane_gateway_load [--bursts] GATEWAY LIBRARY CONFIG_EXAMPLE [INSTANCES [SECONDS [RATE [PERIOD_MS [ONLINE]]]]]
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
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
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // is not replaced again. The search text must not be empty, as an empty one matches at every
    // position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Shared between the subscriber's network thread, which fills it in onMessage, and main. The mutex
// guards outputs and counters. start is set before the gateway is forked, so before there is any
// output to time.
struct Observed {
    std::mutex mutex;
    // instance -> (output value -> receive time, s since start)
    std::vector<std::map<long long, double>> outputs;
    // The latest counters message only; empty until the first one arrives, which main uses as the
    // sign that the gateway runs.
    std::string counters;
    Clock::time_point start;
};

// One received message, at the time of the read that brought it; under seen.mutex.
void record(Observed& seen, const std::string& topic, const std::string& payload, double at) {
    if (topic.size() > 9 && topic.compare(topic.size() - 9, 9, "/counters") == 0) {
        seen.counters = payload;
        return;
    }
    // korvane/b/r<k>/t
    std::size_t r = topic.find("/r");
    std::size_t k = std::stoul(topic.substr(r + 2));
    seen.outputs.at(k).emplace(std::stoll(payload), at);
}

// The driver's subscriber, the same for the gateway and the relay. libmosquitto
// reads each packet with a wait and three reads, which in a cycle's burst cost
// the receiver about what the broker spends routing it, so that the receiver,
// not the transport, set when a burst's last message arrived. This one reads
// whatever the socket holds in one call and takes the packets out of its
// buffer. It speaks only what the driver needs of MQTT 3.1.1: connect with a
// user, subscribe at QoS 0, receive PUBLISH, keep the connection alive.
class Receiver {
public:
    Receiver(int port, const std::vector<std::string>& filters, Observed& seen) : seen(seen) {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in broker{};
        broker.sin_family = AF_INET;
        broker.sin_port = htons(static_cast<std::uint16_t>(port));
        broker.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&broker), sizeof broker) != 0) {
            fail("cannot connect the receiver");
        }
        std::string connect = lengthPrefixed("MQTT");
        connect += '\x04';   // 3.1.1
        connect += '\xC2';   // user name, password, clean session
        connect += '\x00';
        connect += static_cast<char>(KEEPALIVE_S);
        connect += lengthPrefixed("") + lengthPrefixed("load") + lengthPrefixed("load");
        send('\x10', connect);
        std::string subscribe("\x00\x01", 2); // packet id 1
        for (const std::string& filter : filters) {
            subscribe += lengthPrefixed(filter) + '\x00';
        }
        send('\x82', subscribe);
        // CONNACK and SUBACK come first; bounded: 10 s.
        for (int i = 0; i < 100 && !subscribed; ++i) {
            if (!readOnce(100)) {
                fail("the broker closed the receiver's connection");
            }
        }
        if (!subscribed) {
            fail("the receiver's subscription was not acknowledged");
        }
        thread = std::thread([this] { run(); });
    }
    ~Receiver() {
        quit = true;
        thread.join();
        send('\xE0', "");
        ::close(socket);
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

private:
    static constexpr int KEEPALIVE_S = 60;

    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    }
    static std::string lengthPrefixed(const std::string& text) {
        return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xff)} + text;
    }
    void send(char type, const std::string& body) {
        std::string packet(1, type);
        for (std::size_t left = body.size();;) {
            const char digit = static_cast<char>(left % 128);
            left /= 128;
            packet += static_cast<char>(digit | (left > 0 ? 0x80 : 0));
            if (left == 0) {
                break;
            }
        }
        packet += body;
        if (::write(socket, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
            fail("cannot write to the broker");
        }
    }
    void run() {
        Clock::time_point lastPing = Clock::now();
        while (!quit.load()) {
            if (!readOnce(100)) {
                return;
            }
            if (Clock::now() - lastPing > std::chrono::seconds(KEEPALIVE_S / 2)) {
                send('\xC0', "");
                lastPing = Clock::now();
            }
        }
    }
    // Waits up to waitMs for bytes, reads all there are, takes out every whole
    // packet; false when the broker closed the connection.
    bool readOnce(int waitMs) {
        pollfd watch{socket, POLLIN, 0};
        if (::poll(&watch, 1, waitMs) <= 0) {
            return true;
        }
        const std::size_t had = buffer.size();
        buffer.resize(had + READ_SIZE);
        const ssize_t got = ::read(socket, &buffer[had], READ_SIZE);
        const double at = secondsSince(seen.start);
        buffer.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got <= 0) {
            return false;
        }
        std::lock_guard<std::mutex> guard(seen.mutex);
        std::size_t next = 0;
        while (true) {
            // fixed header: type and flags, then the remaining length in 1 to 4 bytes
            std::size_t length = 0, p = next + 1;
            bool whole = false;
            for (int shift = 0; p < buffer.size() && shift <= 21; shift += 7) {
                const auto byte = static_cast<unsigned char>(buffer[p++]);
                length |= static_cast<std::size_t>(byte & 0x7f) << shift;
                if ((byte & 0x80) == 0) {
                    whole = true;
                    break;
                }
            }
            if (!whole || buffer.size() - p < length) {
                break;
            }
            const auto header = static_cast<unsigned char>(buffer[next]);
            if ((header >> 4) == 3) {
                const std::size_t topicLength = (static_cast<unsigned char>(buffer[p]) << 8) |
                                                static_cast<unsigned char>(buffer[p + 1]);
                const std::size_t idLength = ((header >> 1) & 3) != 0 ? 2 : 0;
                const std::size_t payloadAt = p + 2 + topicLength + idLength;
                record(seen, buffer.substr(p + 2, topicLength), buffer.substr(payloadAt, p + length - payloadAt),
                       at);
            } else if ((header >> 4) == 9) {
                subscribed = true;
            }
            next = p + length;
        }
        buffer.erase(0, next);
        return true;
    }

    static constexpr std::size_t READ_SIZE = 1 << 16;
    Observed& seen;
    int socket = -1;
    std::string buffer;
    bool subscribed = false;
    std::atomic<bool> quit{false};
    std::thread thread;
};

// Reads one number from the process's status file, where memory sizes are in kB. The key includes
// its colon, as in "VmRSS:"; the number parser skips the padding and stops before the unit.
// Returns -1 when the file cannot be read or has no such line.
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
    // The second field is the command name in parentheses, which may itself contain spaces or
    // parentheses. Cutting behind the last ")" makes the remaining fields safe to split at blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // i follows the field numbers of /proc/PID/stat: the text left starts at field 3, and fields
    // 14 and 15 are user and system time in clock ticks. At 100 ticks per second, 250 ticks are
    // 2.5 s.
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

// The relay: each input republished at once as its output, with the mapper's
// calibration of -5 tenths so that the driver matches it as it matches the
// gateway's; it reports itself up with one counters message.
void onRelayConnect(struct mosquitto* client, void*, int) {
    mosquitto_subscribe(client, nullptr, "korvane/b/+/in", 0);
}

void onRelaySubscribe(struct mosquitto* client, void*, int, int, const int*) {
    const std::string up = "{\"cycles\": 0}";
    mosquitto_publish(client, nullptr, "korvane/b/status/counters", static_cast<int>(up.size()), up.data(), 0,
                      false);
}

void onRelayMessage(struct mosquitto* client, void*, const struct mosquitto_message* message) {
    std::string topic = message->topic; // korvane/b/r<k>/in
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<std::size_t>(message->payloadlen));
    topic.replace(topic.size() - 3, 3, "/t");
    const std::string output = std::to_string(std::stoll(payload) - 5);
    mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(output.size()), output.data(), 0, false);
}

int runRelay(int port) {
    mosquitto_lib_init();
    struct mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    mosquitto_username_pw_set(client, "gateway", "gw");
    mosquitto_connect_callback_set(client, onRelayConnect);
    mosquitto_subscribe_callback_set(client, onRelaySubscribe);
    mosquitto_message_callback_set(client, onRelayMessage);
    if (mosquitto_connect(client, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) {
        return 1;
    }
    ::signal(SIGTERM, [](int) { ::_exit(0); });
    mosquitto_loop_forever(client, -1, 1);
    return 0;
}

struct Figures {
    int status = -1;
    long long cycles = 0, overruns = -1, skipped = -1, refused = -1, dropped = -1;
    std::vector<double> latencies;
    std::size_t unmatched = 0;
    std::size_t messages = 0;
    // Per cycle of the gateway: how long its outputs take to reach the
    // subscriber, the middle one and the last after the first.
    std::vector<double> burstMiddles, burstSpans;
    // Per input: from its publish to the first output of the cycle that carries it
    // (the wait for the boundary and the cycle's time before it publishes).
    std::vector<double> toCycleFirst;
    double cpu = 0;
    // The broker's over the same time, and the messages it routed: the inputs
    // and the outputs it passed on to the subscriber.
    double brokerCpu = 0;
    std::size_t routed = 0;
    std::vector<long long> rssKb;
    long long peakKb = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--relay") {
        return runRelay(std::stoi(argv[2]));
    }
    const std::string self = argv[0];
    bool bursts = false;
    if (argc > 1 && std::string(argv[1]) == "--bursts") {
        bursts = true;
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s [--bursts] GATEWAY LIBRARY CONFIG_EXAMPLE [INSTANCES [SECONDS [RATE [PERIOD_MS [ONLINE]]]]]\n",
                     self.c_str());
        return 2;
    }
    const std::string gatewayPath = argv[1];
    const std::string library = argv[2];
    const int instances = argc > 4 ? std::stoi(argv[4]) : 1000;
    const int seconds = argc > 5 ? std::stoi(argv[5]) : 60;
    const int rate = argc > 6 ? std::stoi(argv[6]) : 10;
    const int periodMs = argc > 7 ? std::stoi(argv[7]) : 1000;
    const int onlineRate = argc > 8 ? std::stoi(argv[8]) : 0;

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
        // The gateway's file gives its period in seconds.
        {"period", periodMs % 1000 == 0 ? json(periodMs / 1000) : json(periodMs / 1000.0)},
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

    // The send times of one run, the same for the gateway and the relay:
    // round r's message to instance k at loadStart + times[r][k] (s).
    std::vector<std::vector<double>> times(static_cast<std::size_t>(seconds * rate),
                                           std::vector<double>(static_cast<std::size_t>(instances)));
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> phase(0.0, 1.0 / rate);
    for (std::size_t r = 0; r < times.size(); ++r) {
        for (double& at : times[r]) {
            at = static_cast<double>(r) / rate + (bursts ? 0.0 : phase(random));
        }
    }

    mosquitto_lib_init();
    // Drives one host (the gateway or the relay, started by start) and measures it.
    auto drive = [&](const std::function<pid_t()>& start) {
        Figures figures;
        Observed seen;
        seen.outputs.resize(static_cast<std::size_t>(instances));
        seen.start = Clock::now();
        auto sub = std::make_unique<Receiver>(broker.port(),
                                              std::vector<std::string>{"korvane/b/+/t", "korvane/b/status/counters"},
                                              seen);
        struct mosquitto* pub = mosquitto_new(nullptr, true, nullptr);
        mosquitto_username_pw_set(pub, "load", "load");
        if (mosquitto_connect(pub, "127.0.0.1", broker.port(), 60) != MOSQ_ERR_SUCCESS) {
            std::fprintf(stderr, "cannot connect the load clients\n");
            std::exit(1);
        }
        mosquitto_loop_start(pub);

        const pid_t pid = start();
        // The host is up once its first counters arrive (bounded: 30 s).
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
        const Clock::time_point loadStart = Clock::now();
        const double cpuBefore = cpuSeconds(pid);
        const double brokerBefore = cpuSeconds(broker.processId());
        std::vector<std::pair<double, int>> round(static_cast<std::size_t>(instances));
        long long value = 1000;
        for (std::size_t r = 0; r < times.size(); ++r) {
            ++value;
            for (int k = 0; k < instances; ++k) {
                round[static_cast<std::size_t>(k)] = {times[r][static_cast<std::size_t>(k)], k};
            }
            std::sort(round.begin(), round.end());
            for (const auto& message : round) {
                std::this_thread::sleep_until(loadStart + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(message.first)));
                const int k = message.second;
                const std::string topic = "korvane/b/r" + std::to_string(k) + "/in";
                const std::string payload = std::to_string(value);
                published[static_cast<std::size_t>(k)][value] = secondsSince(seen.start);
                mosquitto_publish(pub, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                  0, false);
            }
            for (int i = 0; i < onlineRate / rate; ++i) {
                mosquitto_publish(pub, nullptr, "korvane/ha/status", 6, "online", 0, false);
            }
            if (r % static_cast<std::size_t>(rate * 5) == 0) {
                figures.rssKb.push_back(procField(pid, "VmRSS:"));
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(2) + std::chrono::milliseconds(periodMs));
        figures.cpu = cpuSeconds(pid) - cpuBefore;
        figures.brokerCpu = cpuSeconds(broker.processId()) - brokerBefore;
        figures.peakKb = procField(pid, "VmHWM:");
        figures.rssKb.push_back(procField(pid, "VmRSS:"));
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &figures.status, 0);
        mosquitto_loop_stop(pub, true);
        mosquitto_destroy(pub);
        sub.reset();

        // Each input's latency: until the first output that carries it or a later
        // input (a cycle applies only the last message of a topic).
        std::lock_guard<std::mutex> guard(seen.mutex);
        std::vector<std::pair<double, double>> carried; // (publish, receipt of its output)
        for (int k = 0; k < instances; ++k) {
            const std::map<long long, double>& outputs = seen.outputs[static_cast<std::size_t>(k)];
            for (const auto& input : published[static_cast<std::size_t>(k)]) {
                ++figures.messages;
                // The mapper's calibration of -5 tenths: output = input - 5.
                auto output = outputs.lower_bound(input.first - 5);
                if (output == outputs.end()) {
                    ++figures.unmatched;
                    continue;
                }
                figures.latencies.push_back(output->second - input.second);
                carried.emplace_back(input.second, output->second);
            }
        }
        // A cycle's outputs come together; a quarter period of silence parts two cycles.
        std::vector<double> received;
        for (const std::map<long long, double>& outputs : seen.outputs) {
            for (const auto& output : outputs) {
                received.push_back(output.second);
            }
        }
        figures.routed = figures.messages + received.size();
        std::sort(received.begin(), received.end());
        std::vector<double> firsts;
        for (std::size_t first = 0; first < received.size();) {
            std::size_t end = first + 1;
            while (end < received.size() && received[end] - received[end - 1] < periodMs / 4000.0) {
                ++end;
            }
            if (end - first >= 10) {
                figures.burstMiddles.push_back(received[first + (end - first) / 2] - received[first]);
                figures.burstSpans.push_back(received[end - 1] - received[first]);
            }
            firsts.push_back(received[first]);
            first = end;
        }
        for (const auto& input : carried) {
            const auto next = std::upper_bound(firsts.begin(), firsts.end(), input.second);
            if (next != firsts.begin()) {
                figures.toCycleFirst.push_back(*(next - 1) - input.first);
            }
        }
        json counters = json::parse(seen.counters.empty() ? "{}" : seen.counters);
        figures.cycles = counters.value("cycles", 0LL);
        figures.overruns = counters.value("overruns", -1LL);
        figures.skipped = counters.value("skippedCycles", -1LL);
        figures.refused = counters.value("refusedMessages", -1LL);
        figures.dropped = counters.value("droppedMessages", -1LL);
        return figures;
    };

    const Figures gw = drive([&] {
        pid_t pid = ::fork();
        if (pid == 0) {
            int err = ::open((dir + "/gateway.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::execl(gatewayPath.c_str(), gatewayPath.c_str(), "--library", library.c_str(), "--config",
                    (dir + "/config.json").c_str(), "--gateway", (dir + "/gateway.json").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    });
    const Figures relay = drive([&] {
        pid_t pid = ::fork();
        if (pid == 0) {
            const std::string port = std::to_string(broker.port());
            ::execl(self.c_str(), self.c_str(), "--relay", port.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    });

    std::printf("korvane-gateway under load: %d instances, %d ms period, %d messages per instance per second, %d s, "
                "%s\n",
                instances, periodMs, rate, seconds, bursts ? "in bursts" : "at random phases");
    if (onlineRate > 0) {
        std::printf("  and %d \"online\" messages a second on the dashboard's status\n", onlineRate);
    }
    const auto report = [&](const char* name, const Figures& f, bool cycles) {
        std::printf("%s:\n", name);
        if (cycles) {
            std::printf("  exit status %d; cycles %lld, overruns %lld, skipped cycles %lld, refused %lld, dropped %lld\n",
                        WIFEXITED(f.status) ? WEXITSTATUS(f.status) : -1, f.cycles, f.overruns, f.skipped,
                        f.refused, f.dropped);
        }
        std::printf("  latency input publish -> output publish: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu inputs, "
                    "%zu never reflected)\n",
                    1000 * percentile(f.latencies, 0.5), 1000 * percentile(f.latencies, 0.99),
                    1000 * percentile(f.latencies, 1.0), f.latencies.size(), f.unmatched);
        if (cycles) {
            std::printf("  a cycle's outputs reach the subscriber over %.1f ms, the middle one %.1f ms after the first "
                        "(medians over %zu cycles)\n",
                        1000 * percentile(f.burstSpans, 0.5), 1000 * percentile(f.burstMiddles, 0.5),
                        f.burstSpans.size());
            std::printf("  an input to the first output of its cycle: p50 %.1f ms, p99 %.1f ms\n",
                        1000 * percentile(f.toCycleFirst, 0.5), 1000 * percentile(f.toCycleFirst, 0.99));
        }
        std::printf("  CPU time: %.3f s over the load, %.1f us per message, %.3f ms per 1,000 instance-cycles\n",
                    f.cpu, f.messages > 0 ? 1e6 * f.cpu / static_cast<double>(f.messages) : 0.0,
                    1000 * f.cpu / (static_cast<double>(seconds) * 1000.0 / periodMs * instances / 1000.0));
        std::printf("  the broker's CPU time: %.3f s, %.1f us per message routed (%zu inputs and outputs)\n",
                    f.brokerCpu, f.routed > 0 ? 1e6 * f.brokerCpu / static_cast<double>(f.routed) : 0.0, f.routed);
        std::printf("  resident memory every 5 s (MiB):");
        for (long long kb : f.rssKb) {
            std::printf(" %.1f", static_cast<double>(kb) / 1024);
        }
        std::printf("; peak %.1f MiB\n", static_cast<double>(f.peakKb) / 1024);
    };
    report("the gateway", gw, true);
    report("a zero-work relay in its place", relay, false);
    // An input at a uniform phase waits for the next boundary: half a period in
    // the median, a whole one at worst; the margins are what is left beyond.
    const double halfPeriod = periodMs / 2.0, period = periodMs;
    const double p50Margin = 1000 * percentile(gw.latencies, 0.5) - halfPeriod - 1000 * percentile(relay.latencies, 0.5);
    const double p99Margin = 1000 * percentile(gw.latencies, 0.99) - period - 1000 * percentile(relay.latencies, 0.99);
    std::printf("margins over the relay: p50 - period/2 %+.1f ms, p99 - period %+.1f ms (goal at most +3 ms each: "
                "%s); CPU a message %s the relay's\n",
                p50Margin, p99Margin, p50Margin <= 3 && p99Margin <= 3 ? "met" : "MISSED",
                gw.cpu <= relay.cpu ? "at most" : "above");
    gwtest::runShell("rm -rf " + dir);
    return 0;
}
