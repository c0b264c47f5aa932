#ifndef KORVANE_GATEWAY_GATEWAY_H
#define KORVANE_GATEWAY_GATEWAY_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "gateway/Discovery.h"
#include "gateway/GatewayFile.h"
#include "gateway/ModbusPoller.h"
#include "gateway/ModbusServer.h"
#include "gateway/MqttClient.h"
#include "gateway/TwinWatch.h"
#include "gateway/WakeEvent.h"
#include "zobase/src/Variant.h"
#include "zobase/src/zologic/IControlLogic.h"

namespace refhost {
class HostVariable;
class Manager;
} // namespace refhost

namespace korvanekit {
class BuiltHost;
struct LoadedConfig;
class PluginLibrary;
}

namespace korvanegw {

class Log;
class MqttClient;
class TrendRecorder;

struct GatewayCounters {
    long long cycles = 0;
    long long overruns = 0;
    long long skippedCycles = 0;
    long long refusedMessages = 0;
    long long refusedCommands = 0;
    long long acceptedCommands = 0; // a command the broker delivered twice counts twice
    long long reconnects = 0;
    long long staleInputs = 0; // stale now
    long long staleEvents = 0; // times an input went stale
    long long logicExceptions = 0;
    ModbusServerCounters modbus; // with a Modbus server only
    ModbusClientCounters devices; // with Modbus devices only
    long long droppedMessages = 0; // past the outgoing bound
};

// The live host: the plug-in's instances on the reference host, their
// variables bound to MQTT topics, cycled in real time.
//
// Threads. The network thread hands each message to onMessage, which parses
// it at once (a refusal is counted and logged there) and keeps the last
// accepted value of each topic; the cycle's thread takes them all at the next
// cycle boundary, once the network thread has read what was on the socket
// then, and writes them into the host under the store's lock, so that a cycle
// sees a consistent set of inputs. Outputs are read under the
// lock after the cycle and published from the cycle's thread. The cycle is
// the kit's (CycleStepper): the inbox is its input source, the publisher and
// the record its sinks, and an instance that throws is counted and logged as
// on the desk, the other instances and the run going on.
class Gateway {
public:
    // Builds the host as korvane-sim does (the same support check, the same
    // refusals naming the instance) and binds every variable the gateway file
    // names; InputError otherwise.
    Gateway(const korvanekit::PluginLibrary& library, const korvanekit::LoadedConfig& config,
            const GatewayFile& file, const std::string& password, Log& log);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Writes the record from the first cycle on.
    void recordTo(const std::string& path, long long maxBytes);
    // Cycles until stop is set (a signal), then publishes "offline" and
    // disconnects. The broker may be away at any time.
    void run(const std::atomic<bool>& stop);
    GatewayCounters counters() const;
    // One connection attempt for the check command, on the calling thread.
    LinkFault checkBroker(std::string& detail);
    std::size_t instanceCount() const;
    // Connects, clears every discovery message this file announces (empty
    // retained payloads) and disconnects; false when the broker was not
    // reached within timeoutMs, or when the status topic says a run of this
    // gateway is online (it would announce them again), unless force.
    bool removeDiscovery(long long timeoutMs, bool force);
    // True when run ended because a newer twin announced itself on the status topic.
    bool yieldedToTwin() const { return twinFound.load(); }

private:
    struct WriteSlot {
        refhost::HostVariable* variable = nullptr;
        const PayloadRule* rule = nullptr;
        std::string topic;
        bool isCommand = false;
        const InputBinding* input = nullptr; // inputs and device points
        std::size_t recordColumn = 0;
        // Under pendingMutex:
        boost::optional<zobase::Variant> pending;
        long long lastValidNs = 0; // real clock; accepted values only
        bool arrived = false; // in arrivals
        // The cycle's own:
        bool stale = false;
        refhost::HostVariable* errorVariable = nullptr;
        std::size_t errorColumn = 0;
    };
    struct Publication {
        refhost::HostVariable* variable = nullptr;
        std::string topic;
        int qos = 0;
        bool retain = true;
        long double scale = 1;
        long double offset = 0;
        long long everyMs = 0;
        std::size_t recordColumn = 0;
        bool recorded = false;
        boost::optional<zobase::Variant> published; // last value sent
        boost::optional<zobase::Variant> lastRecorded;
        long long publishedNs = 0;
        zobase::Variant current; // read under the lock after the cycle
        long long round = 0; // the last publishing round that looked at it
    };

    void onMessage(const std::string& topic, const std::string& payload, bool retained);
    // Under pendingMutex, once a slot's value is pending.
    void noteArrival(std::size_t slot);
    // Publishes the output if it changed, is due, or all are.
    void publishOutput(Publication& publication, long long cycleNs, bool all);
    void onRunAnnouncement(const std::string& payload);
    void applyWrites(long long cycleNs);
    // An instance threw in its cycle: counted, logged at most once a minute per instance.
    void logicFailed(std::size_t instance, const std::string& text);
    void publishOutputs(long long cycleNs);
    void publishStatus();
    void onModbusWrites(const std::vector<RegisterWrite>& writes);
    void serveModbus();

    const GatewayFile& file;
    Log& log;
    std::unique_ptr<korvanekit::BuiltHost> host;
    refhost::Manager* manager = nullptr; // the host's
    std::vector<std::string> instanceNames;
    std::vector<WriteSlot> slots;
    std::unordered_map<std::string, std::size_t> slotByTopic;
    std::vector<Publication> publications;
    std::mutex pendingMutex; // guards each slot's pending, lastValidNs and arrived, and arrivals
    // The slots in the order their first value since the last cycle came.
    std::vector<std::size_t> arrivals;
    std::vector<std::size_t> cycleArrivals; // the cycle's, taken with the values
    // By slot: the outputs of the instances its variable feeds.
    std::vector<std::vector<std::size_t>> fedPublications;
    long long publishRound = 0;
    std::unique_ptr<MqttClient> mqtt;
    std::unique_ptr<TrendRecorder> recorder;
    std::vector<std::string> recordColumns;
    std::atomic<bool> republish{false};
    std::atomic<bool> dashboardAsked{false};
    long long lastRepublishNs = 0;
    std::atomic<long long> refusedMessages{0};
    std::atomic<long long> refusedCommands{0};
    std::atomic<long long> acceptedCommands{0};
    std::vector<DiscoveryMessage> discovery; // sent with every full republish
    WakeEvent connectedEvent;
    TwinWatch twins{TwinWatch::thisRun()};
    std::string runTopic; // the status topic + "/run"
    std::atomic<bool> twinFound{false};
    std::atomic<bool> olderTwinLogged{false};
    // The status topic held "online" when this connection was made: the run
    // announced there may still be live.
    std::atomic<bool> earlierRunOnline{false};
    // The removal tool only notes what the status topics hold, never judges a twin.
    std::atomic<bool> removing{false};
    WakeEvent statusSeen;
    WakeEvent runSeen;
    std::mutex runMutex;
    std::string announcedRun; // guarded by runMutex
    GatewayCounters cycleCounters; // the cycle thread's
    long long lastStatusNs = 0;
    long long createdNs = 0; // the plug-in's clock when its instances were created
    std::shared_ptr<const RegisterMap> registerMap;
    std::vector<refhost::HostVariable*> registerVariables; // by binding
    std::unique_ptr<ModbusServer> modbus;
    std::vector<InputBinding> pointInputs; // a device point's staleness, as an input's
    std::size_t firstPointSlot = 0;
    std::unique_ptr<ModbusPoller> poller;
};

} // namespace korvanegw

#endif
