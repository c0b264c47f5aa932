#include "gateway/MqttClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "gateway/Log.h"
#include "gateway/RealClock.h"
#include "reference-host/VirtualClock.h"

namespace korvanegw {

const char* linkFaultText(LinkFault fault) {
    switch (fault) {
    case LinkFault::NONE:
        return "connected";
    case LinkFault::NETWORK:
        return "network failure";
    case LinkFault::CREDENTIALS:
        return "the broker refused the user name or password";
    case LinkFault::NOT_AUTHORISED:
        return "the broker refused the credentials (not authorised)";
    case LinkFault::TLS:
        return "TLS failure";
    case LinkFault::PROTOCOL:
        return "protocol error";
    }
    return "?";
}

namespace {

struct LibraryInit {
    LibraryInit() { mosquitto_lib_init(); }
    ~LibraryInit() { mosquitto_lib_cleanup(); }
};

// The function-local static sets the library up once, when the first client is made, and cleans it
// up at program exit.
void initLibrary() { static LibraryInit init; }

// MQTT 3.1.1's CONNACK codes 4 and 5.
constexpr int CONNACK_BAD_CREDENTIALS = 4;
constexpr int CONNACK_NOT_AUTHORISED = 5;

// Packets read in one go before a queued write and the keepalive get their
// turn: a flood is read on, it never holds the outputs back.
constexpr int PACKETS_A_TURN = 256;

} // namespace

MqttClient::MqttClient(const BrokerSettings& broker, const std::string& password, const std::string& status,
                       std::vector<std::string> subscriptions, Handlers h, Log& logTo)
    : settings(broker),
      statusTopic(status),
      topics(std::move(subscriptions)),
      handlers(std::move(h)),
      log(logTo) {
    initLibrary();
    const std::string& id = settings.sessionId.empty() ? settings.clientId : settings.sessionId;
    client = mosquitto_new(id.c_str(), !settings.persistentSession, this);
    if (client == nullptr) {
        throw std::runtime_error(std::string("cannot make an MQTT client: ") + std::strerror(errno));
    }
    mosquitto_threaded_set(client, true);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    if (!settings.username.empty()) {
        mosquitto_username_pw_set(client, settings.username.c_str(),
                                  password.empty() ? nullptr : password.c_str());
    }
    if (settings.sayStatus) {
        mosquitto_will_set(client, statusTopic.c_str(), 7, "offline", 1, true);
    }
    if (settings.tls) {
        const TlsSettings& tls = *settings.tls;
        int rc = mosquitto_tls_set(client, tls.caFile.c_str(), nullptr,
                                   tls.certFile.empty() ? nullptr : tls.certFile.c_str(),
                                   tls.keyFile.empty() ? nullptr : tls.keyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error(std::string("cannot use the TLS files: ") + mosquitto_strerror(rc));
        }
        if (!tls.verifyServer) {
            mosquitto_tls_opts_set(client, 0, nullptr, nullptr);
            mosquitto_tls_insecure_set(client, true);
        }
    }
    mosquitto_connect_callback_set(client, connectCallback);
    mosquitto_disconnect_callback_set(client, disconnectCallback);
    mosquitto_message_callback_set(client, messageCallback);
    mosquitto_publish_callback_set(client, publishCallback);
    mosquitto_log_callback_set(client, logCallback);
}

MqttClient::~MqttClient() {
    if (network.joinable()) {
        // A thread still running uses client, so it has to be joined before the destroy below.
        stop(1000);
    }
    mosquitto_destroy(client);
}

void MqttClient::connectCallback(struct mosquitto*, void* self, int rc) {
    MqttClient& me = *static_cast<MqttClient*>(self);
    me.connackCode = rc;
    me.connackSeen.raise();
    if (rc != 0) {
        return;
    }
    me.isConnected = true;
    // What the last connection left queued is no longer counted: the bound is a connection's.
    me.outgoing = 0;
    // The library formats a line for every packet it reads or sends while a
    // log is set; of a plain connection up, only its loss is still to tell,
    // and the library's codes tell that. TLS keeps it for the OpenSSL words.
    if (!me.settings.tls) {
        mosquitto_log_callback_set(me.client, nullptr);
    }
    if (!me.announce.load()) {
        return; // the check's single attempt announces nothing
    }
    // Said before "online" goes out: whoever sees the status finds the line in the log.
    const std::string broker = me.settings.host + ":" + std::to_string(me.settings.port);
    if (me.everConnected.exchange(true)) {
        ++me.reconnectCount;
        const long long awayS = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::steady_clock::now() - me.lostAt)
                                    .count();
        me.log.write(Log::INFO, "reconnected to " + broker + " after " + std::to_string(awayS) + " s");
    } else {
        me.log.write(Log::INFO, "connected to " + broker);
    }
    for (const std::string& topic : me.topics) {
        mosquitto_subscribe(me.client, nullptr, topic.c_str(), 1);
    }
    if (me.settings.sayStatus) {
        mosquitto_publish(me.client, nullptr, me.statusTopic.c_str(), 6, "online", 1, true);
    }
    if (me.handlers.onConnected) {
        me.handlers.onConnected();
    }
}

void MqttClient::disconnectCallback(struct mosquitto*, void* self, int) {
    MqttClient& me = *static_cast<MqttClient*>(self);
    me.isConnected = false;
    me.disconnected.raise();
}

void MqttClient::messageCallback(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    MqttClient& me = *static_cast<MqttClient*>(self);
    ++me.messagesRead;
    if (me.handlers.onMessage && message->topic != nullptr) {
        me.handlers.onMessage(
            message->topic,
            std::string(static_cast<const char*>(message->payload),
                        static_cast<std::size_t>(message->payloadlen > 0 ? message->payloadlen : 0)),
            message->retain);
    }
}

void MqttClient::publishCallback(struct mosquitto*, void* self, int mid) {
    MqttClient& me = *static_cast<MqttClient*>(self);
    // Never below zero: a message sent again after a reconnect may be told twice.
    long long was = me.outgoing.load();
    while (was > 0 && !me.outgoing.compare_exchange_weak(was, was - 1)) {
    }
    std::lock_guard<std::mutex> guard(me.detailMutex);
    if (mid == me.offlineMid.load()) {
        me.offlineSent.raise();
    }
}

void MqttClient::logCallback(struct mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || text == nullptr) {
        return;
    }
    MqttClient& me = *static_cast<MqttClient*>(self);
    std::lock_guard<std::mutex> guard(me.detailMutex);
    me.lastLibraryError = text;
}

LinkFault MqttClient::faultOf(int rc) {
    // The broker's own answer is the most exact evidence, so it is tested before rc and the error
    // text. -1 means that no answer came, 0 that the connection was accepted, so code > 0 below
    // catches the remaining refusals: code 3 gives PROTOCOL.
    const int code = connackCode.load();
    if (code == CONNACK_BAD_CREDENTIALS) {
        return LinkFault::CREDENTIALS;
    }
    if (code == CONNACK_NOT_AUTHORISED) {
        return LinkFault::NOT_AUTHORISED;
    }
    if (rc == MOSQ_ERR_TLS) {
        return LinkFault::TLS;
    }
    {
        std::lock_guard<std::mutex> guard(detailMutex);
        if (lastLibraryError.find("OpenSSL") != std::string::npos) {
            return LinkFault::TLS;
        }
    }
    if (rc == MOSQ_ERR_PROTOCOL || code > 0) {
        return LinkFault::PROTOCOL;
    }
    return LinkFault::NETWORK;
}

LinkFault MqttClient::session(std::string& reason) {
    connackCode = -1;
    {
        std::lock_guard<std::mutex> guard(detailMutex);
        lastLibraryError.clear();
    }
    acking = false; // a new socket acknowledges as the kernel does by default
    mosquitto_log_callback_set(client, logCallback);
    int rc = mosquitto_connect_async(client, settings.host.c_str(), settings.port, settings.keepaliveS);
    while (rc == MOSQ_ERR_SUCCESS && !quit.load()) {
        rc = turn(100);
    }
    const int error = errno;
    isConnected = false;
    {
        std::lock_guard<std::mutex> guard(detailMutex);
        reason = lastLibraryError;
    }
    if (reason.empty() && rc == MOSQ_ERR_ERRNO) {
        reason = std::strerror(error);
    } else if (reason.empty() && rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_CONN_REFUSED) {
        reason = mosquitto_strerror(rc);
    }
    return quit.load() ? LinkFault::NONE : faultOf(rc);
}

int MqttClient::turn(int waitMs) {
    const int socket = mosquitto_socket(client);
    if (socket < 0) {
        return MOSQ_ERR_NO_CONN;
    }
    // libmosquitto's own loop reads one packet a wake-up; this one reads all there is.
    pollfd watch[2] = {{socket, POLLIN, 0}, {woken.descriptor(), POLLIN, 0}};
    const bool mayWrite = !holding.load();
    if (mayWrite && mosquitto_want_write(client)) {
        watch[0].events |= POLLOUT;
    }
    const bool asked = catchUpsAsked.load() != catchUpsDone.load();
    long long waitNs = asked ? 0 : waitMs * 1000000LL;
    if (!acking) {
        waitNs = std::min(waitNs, std::max(0LL, ackFromNs.load() - realMonotonicNs()));
    }
    const timespec wait{static_cast<time_t>(waitNs / 1000000000LL), static_cast<long>(waitNs % 1000000000LL)};
    if (::ppoll(watch, 2, &wait, nullptr) < 0 && errno != EINTR) {
        return MOSQ_ERR_ERRNO;
    }
    if (watch[1].revents != 0) {
        // Cleared before the flag drops: a nudge in between is seen by the checks below.
        woken.clear();
        nudged = false;
    }
    // A boundary is near, or its catchUp was asked: what the broker holds back
    // is let go now, and read before the answer.
    if (!acking && (catchUpsAsked.load() != catchUpsDone.load() || realMonotonicNs() >= ackFromNs.load())) {
        acking = true;
        ackAtOnce(socket, true);
    }
    int rc = MOSQ_ERR_SUCCESS;
    if ((watch[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        // Asked again at each read: the kernel leaves either mode by itself
        // (a delayed acknowledgement sent when its timer ran out ends the
        // delaying, and every read after would acknowledge, and wake, alone).
        ackAtOnce(socket, acking);
        rc = readAvailable(socket);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0) {
            return rc;
        }
    }
    if (mayWrite && mosquitto_want_write(client)) {
        rc = writeQueued(socket);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0) {
            return rc;
        }
    }
    rc = mosquitto_loop_misc(client);
    if (rc == MOSQ_ERR_SUCCESS && catchUpsAsked.load() != catchUpsDone.load()) {
        socketEmpty(socket);
    }
    return rc;
}

int MqttClient::writeQueued(int socket) {
    // libmosquitto writes each packet with a write of its own, and with
    // TCP_NODELAY each goes out as a segment; corked, a burst leaves in a few.
    // A socket that is not TCP refuses the option, and is written as before.
    const int cork = burstEnded.exchange(false) ? 1 : 0;
    if (cork != 0) {
        ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
    }
    const int rc = mosquitto_loop_write(client, 1);
    if (cork != 0) {
        const int off = 0;
        ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    }
    return rc;
}

int MqttClient::readAvailable(int socket) {
    for (int i = 0; i < PACKETS_A_TURN; ++i) {
        const long long before = messagesRead;
        const int rc = mosquitto_loop_read(client, 1);
        if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0) {
            return rc;
        }
        // After a message more may follow: read on rather than ask. A read
        // that handed none found the socket empty, a packet's start, or some
        // other packet: only then is the question worth its system call.
        if (messagesRead == before && socketEmpty(socket)) {
            break;
        }
    }
    return MOSQ_ERR_SUCCESS;
}

bool MqttClient::socketEmpty(int socket) {
    // Asked before the socket was seen empty: whatever had reached it then
    // was read. Seen the moment it empties, as messages keep coming.
    const long long wanted = catchUpsAsked.load();
    int pending = 0;
    if (::ioctl(socket, FIONREAD, &pending) == 0 && pending > 0) {
        return false;
    }
    if (wanted != catchUpsDone.load()) {
        // The boundary is read: the broker may hold the next period's messages back again.
        if (acking) {
            ackAtOnce(socket, false);
            acking = false;
        }
        // Before the answer: the cycle sets the next boundary's only after it.
        long long from = ackFromNs.load();
        if (from <= realMonotonicNs()) {
            ackFromNs.compare_exchange_strong(from, NEVER);
        }
        catchUpsDone = wanted;
        caughtUp.raise();
    }
    return true;
}

void MqttClient::ackAtOnce(int socket, bool on) {
    // A socket that is not TCP refuses it, and acknowledges as it always does.
    const int value = on ? 1 : 0;
    ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &value, sizeof value);
}

void MqttClient::nudge() {
    if (!nudged.exchange(true)) {
        woken.raise();
    }
}

void MqttClient::ackAtOnceFrom(long long fromNs) {
    ackFromNs = fromNs;
    // The network thread may sleep past it, waiting for a socket the broker holds quiet.
    nudge();
}

bool MqttClient::catchUp(long long timeoutNs) {
    if (!isConnected.load()) {
        return true;
    }
    const long long asked = ++catchUpsAsked;
    nudge();
    const long long endNs = realMonotonicNs() + timeoutNs;
    while (catchUpsDone.load() < asked) {
        // A late answer to an earlier request may have raised it: look again.
        const long long leftNs = endNs - realMonotonicNs();
        if (leftNs <= 0 || !caughtUp.waitNs(leftNs)) {
            return catchUpsDone.load() >= asked;
        }
    }
    return true;
}

void MqttClient::start() {
    // The stop signals go to the cycle's thread, whose sleep they end.
    sigset_t stopSignals;
    sigset_t before;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits the signal mask of its creator, so the signals are blocked before the
    // thread exists and the caller's mask is put back afterwards.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &before);
    // Set before the thread starts, as connectCallback reads it to decide whether to subscribe and
    // announce.
    announce = true;
    network = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void MqttClient::run() {
    refhost::virtualclock::realTimeOnThisThread();
    int failures = 0;
    while (!quit.load() && !stopping.load()) {
        std::string detail;
        LinkFault fault = session(detail);
        const bool wasConnected = connackCode.load() == 0;
        if (wasConnected) {
            failures = 0;
            lostAt = std::chrono::steady_clock::now();
        }
        if (quit.load() || stopping.load()) {
            break;
        }
        long long delayS = settings.reconnectMinS;
        for (int i = 0; i < failures && delayS < settings.reconnectMaxS; ++i) {
            delayS *= 2;
        }
        if (delayS > settings.reconnectMaxS) {
            delayS = settings.reconnectMaxS;
        }
        ++failures;
        log.write(Log::WARNING,
                  std::string(wasConnected ? "lost the broker " : "cannot connect to the broker ") +
                      settings.host + ":" + std::to_string(settings.port) + ": " + linkFaultText(fault) +
                      (detail.empty() ? "" : " (" + detail + ")") + "; next attempt in " +
                      std::to_string(delayS) + " s");
        wake.waitMs(delayS * 1000);
    }
}

void MqttClient::stop(long long timeoutMs, bool sayOffline) {
    stopping = true;
    if (!network.joinable()) {
        return;
    }
    if (isConnected.load()) {
        if (sayOffline && settings.sayStatus) {
            std::lock_guard<std::mutex> guard(detailMutex);
            int mid = -1;
            if (mosquitto_publish(client, &mid, statusTopic.c_str(), 7, "offline", 1, true) ==
                MOSQ_ERR_SUCCESS) {
                offlineMid = mid;
            }
            nudge();
        }
        if (offlineMid.load() >= 0) {
            offlineSent.waitMs(timeoutMs);
        } else {
            // No "offline" whose ack follows theirs: what was published must still arrive.
            const long long endNs = realMonotonicNs() + timeoutMs * 1000000LL;
            while (outgoing.load() > 0 && realMonotonicNs() < endNs) {
                ::usleep(5000);
            }
        }
        if (mosquitto_disconnect(client) == MOSQ_ERR_SUCCESS) {
            nudge();
            disconnected.waitMs(timeoutMs);
        }
    }
    quit = true;
    wake.raise();
    nudge();
    network.join();
}

LinkFault MqttClient::connectOnce(long long timeoutMs, std::string& detail) {
    connackCode = -1;
    int rc = mosquitto_connect_async(client, settings.host.c_str(), settings.port, settings.keepaliveS);
    const long long endNs = realMonotonicNs() + timeoutMs * 1000000LL;
    // Ends on a library error, an accepted connection, a refusal (connackCode above 0) or the
    // deadline. The clock is read between turns of up to 100 ms, so the deadline can be overrun by
    // about that much.
    while (rc == MOSQ_ERR_SUCCESS && !isConnected.load() && connackCode.load() < 0 &&
           realMonotonicNs() < endNs) {
        rc = mosquitto_loop(client, 100, 1);
    }
    LinkFault fault = LinkFault::NONE;
    if (!isConnected.load()) {
        fault = faultOf(rc);
        std::lock_guard<std::mutex> guard(detailMutex);
        detail = lastLibraryError;
        if (detail.empty()) {
            // Without a library text the cause is sought in rc, then in the broker's refusal; if
            // neither has one, time ran out: 5000 ms gives "no answer within 5 s".
            detail = rc != MOSQ_ERR_SUCCESS   ? mosquitto_strerror(rc)
                     : connackCode.load() > 0 ? mosquitto_connack_string(connackCode.load())
                                              : "no answer within " + std::to_string(timeoutMs / 1000) + " s";
        }
        if (rc == MOSQ_ERR_ERRNO && detail == mosquitto_strerror(rc)) {
            detail = std::strerror(errno);
        }
    } else {
        mosquitto_disconnect(client);
        // No network thread runs here, so the loop is turned by hand to send the DISCONNECT, for
        // at most ten turns of 100 ms, until it reports the connection closed.
        for (int i = 0; i < 10 && mosquitto_loop(client, 100, 1) == MOSQ_ERR_SUCCESS; ++i) {
        }
    }
    isConnected = false;
    return fault;
}

bool MqttClient::publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
    if (!isConnected.load()) {
        return false;
    }
    const long long limit = outgoingLimit.load();
    if (limit > 0 && outgoing.load() >= limit) {
        const long long dropped = ++droppedCount;
        log.throttled(Log::WARNING, "dropped", realMonotonicNs(),
                      "dropped a message on " + topic + ": the broker has not yet taken the " +
                          std::to_string(limit) + " messages before it; " + std::to_string(dropped) +
                          " dropped since the start (counter droppedMessages)");
        return false;
    }
    if (mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                          retain) != MOSQ_ERR_SUCCESS) {
        return false;
    }
    if (!holding.load()) {
        nudge();
    }
    ++outgoing;
    return true;
}

MqttClient::Burst::Burst(MqttClient& c) : client(c) { client.holding = true; }

MqttClient::Burst::~Burst() {
    client.holding = false;
    client.burstEnded = true;
    client.nudge();
}

} // namespace korvanegw
