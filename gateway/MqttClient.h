#ifndef KORVANE_GATEWAY_MQTT_CLIENT_H
#define KORVANE_GATEWAY_MQTT_CLIENT_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/GatewayFile.h"
#include "gateway/WakeEvent.h"

struct mosquitto;
struct mosquitto_message;

namespace korvanegw {

class Log;

// Why the last connection attempt or connection ended, as the log names it.
enum class LinkFault { NONE, NETWORK, CREDENTIALS, NOT_AUTHORISED, TLS, PROTOCOL };
const char* linkFaultText(LinkFault fault);

// One MQTT connection over libmosquitto, kept up by a network thread of its
// own: connects (TLS and credentials as given), announces "online" on the
// status topic with "offline" as its last will, subscribes to every topic it
// was given, and after any loss waits a capped exponential backoff
// (min, 2 min, 4 min ... max) and starts over.
//
// Threads. The network thread runs every callback (onMessage, onConnected)
// and marks itself real-time, so that libmosquitto's keepalive reads the real
// clock whatever the plug-in's clock does. It reads whatever the socket holds
// before it sleeps again. publish, catchUp, start, stop and the counters may
// be called from one other thread (the cycle's). A callback must not call
// stop or catchUp.
class MqttClient {
public:
    struct Handlers {
        // retained: the broker's stored message, handed over as the subscription was made
        // (what was there before this connection), not one published since.
        std::function<void(const std::string& topic, const std::string& payload, bool retained)> onMessage;
        std::function<void()> onConnected; // after the subscriptions were asked for
    };

    // password: empty for none. subscriptions: exact topics, at QoS 1.
    MqttClient(const BrokerSettings& broker, const std::string& password, const std::string& statusTopic,
               std::vector<std::string> subscriptions, Handlers handlers, Log& log);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Starts the network thread; the first attempt connects at once.
    void start();
    // Publishes "offline" (unless told not to: a twin keeps the status
    // topic), disconnects cleanly and ends the thread; each step waits at most
    // timeoutMs of real time.
    void stop(long long timeoutMs, bool sayOffline = true);
    // One attempt, on the calling thread, for the check command: NONE when the
    // broker took the connection within timeoutMs; detail gets the library's words.
    LinkFault connectOnce(long long timeoutMs, std::string& detail);
    // Returns once every message that had reached the socket when it was
    // called has been handed to onMessage, or after timeoutNs of real time
    // (false then: a flood outpaces the reading); at once when not connected.
    bool catchUp(long long timeoutNs);
    // The broker holds a small message back while one it sent is not yet
    // acknowledged (Nagle), and this end delays its acknowledgements until it
    // next writes: a message that came late in a period would reach the
    // socket only after the boundary. From fromNs (the real clock) until the
    // next catchUp is answered, what arrives is acknowledged at once, so that
    // the broker lets go of it; the rest of the period is read in few large
    // gulps, as the broker holds it back.
    void ackAtOnceFrom(long long fromNs);

    // False when not connected (the message is not queued: outputs are
    // republished on every reconnect anyway) or when outgoingLimit messages
    // are still on their way (dropped, counted: a broker that does not keep
    // up never grows the queue past the bound).
    bool publish(const std::string& topic, const std::string& payload, int qos, bool retain);

    // Held for a cycle's publishes: the network thread writes nothing of them
    // until it ends, then all of them under one cork, so that the broker gets
    // a cycle's outputs in a few large segments instead of one each. Not nested.
    class Burst {
    public:
        explicit Burst(MqttClient& client);
        ~Burst();
        Burst(const Burst&) = delete;
        Burst& operator=(const Burst&) = delete;

    private:
        MqttClient& client;
    };
    // The bound on messages handed to the library and not yet sent (QoS 0) or
    // acknowledged (QoS 1, 2); 0 for none.
    void limitOutgoing(long long messages) { outgoingLimit = messages; }
    long long dropped() const { return droppedCount.load(); }
    bool connected() const { return isConnected.load(); }
    long long reconnects() const { return reconnectCount.load(); }

private:
    static void connectCallback(struct mosquitto*, void* self, int rc);
    static void disconnectCallback(struct mosquitto*, void* self, int rc);
    static void messageCallback(struct mosquitto*, void* self, const struct mosquitto_message* message);
    static void publishCallback(struct mosquitto*, void* self, int mid);
    static void logCallback(struct mosquitto*, void* self, int level, const char* text);

    void configure();
    void run();
    // One connection from connect to its end; the fault that ended it, with
    // the library's or the system's words in reason.
    LinkFault session(std::string& reason);
    // One turn of the network thread: waits (at most waitMs) for the socket
    // or a nudge, reads all the socket holds, writes what is queued, keeps
    // the connection alive and answers a catchUp; a libmosquitto code.
    int turn(int waitMs);
    // Reads packets while the socket holds bytes, a bounded number at a time.
    int readAvailable(int socket);
    // True when the socket holds nothing; answers the catchUp asked by then.
    bool socketEmpty(int socket);
    // Wakes the network thread for queued packets or a catchUp.
    void nudge();
    // Asks the kernel to acknowledge what came at once (on) or, as it does
    // by default, when this end next writes or its delay runs out (off).
    void ackAtOnce(int socket, bool on);
    // Writes what is queued; corked when a burst has ended since the last write.
    int writeQueued(int socket);
    LinkFault faultOf(int rc);

    BrokerSettings settings;
    std::string statusTopic;
    std::vector<std::string> topics;
    Handlers handlers;
    Log& log;
    struct mosquitto* client = nullptr;
    std::thread network;
    std::atomic<bool> stopping{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> isConnected{false};
    std::atomic<bool> announce{false}; // a running client, not the check's attempt
    std::atomic<bool> everConnected{false};
    std::atomic<long long> reconnectCount{0};
    std::atomic<long long> outgoing{0};
    std::atomic<long long> outgoingLimit{0};
    std::atomic<long long> droppedCount{0};
    // When the last connection ended; only the network thread touches it.
    std::chrono::steady_clock::time_point lostAt;
    std::atomic<int> connackCode{-1};
    std::atomic<int> offlineMid{-1};
    WakeEvent wake; // ends the backoff wait early
    WakeEvent offlineSent;
    WakeEvent disconnected;
    WakeEvent connackSeen;
    WakeEvent woken; // the network thread's poll: a packet queued, a catchUp asked
    std::atomic<bool> nudged{false}; // woken raised and not yet seen
    std::atomic<bool> holding{false}; // a Burst is open: its packets wait for its end
    std::atomic<bool> burstEnded{false}; // what is queued is a whole burst: write it corked
    std::atomic<long long> catchUpsAsked{0};
    std::atomic<long long> catchUpsDone{0}; // the last asked that was answered
    static constexpr long long NEVER = 0x7fffffffffffffffLL;
    std::atomic<long long> ackFromNs{NEVER};
    bool acking = false; // the network thread's: acknowledging at once
    long long messagesRead = 0; // the network thread's: handed to onMessage
    WakeEvent caughtUp;
    std::mutex detailMutex;
    std::string lastLibraryError; // guarded by detailMutex
};

} // namespace korvanegw

#endif
