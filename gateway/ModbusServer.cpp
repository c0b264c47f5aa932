/*
 * Answers Modbus TCP requests from one thread that watches the listening socket and the clients
 * with poll(). start() sets up the context, tables, socket and wake pipe before the thread exists,
 * and stop() takes them down after joining it, so the thread uses them without a lock. serve()
 * accepts or refuses clients and passes each one with something to read to answer(), which judges
 * the request, hands writes on and replies. The image and the counters are shared with other
 * threads, each under its own mutex.
 */
#include "gateway/ModbusServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <modbus/modbus.h>

#include "gateway/Log.h"
#include "gateway/RealClock.h"
#include "hostkit/InputError.h"

namespace korvanegw {

namespace {

constexpr std::uint8_t GATEWAY_TARGET_FAILED = 11;

modbus_t* contextOf(void* p) { return static_cast<modbus_t*>(p); }
modbus_mapping_t* mappingOf(void* p) { return static_cast<modbus_mapping_t*>(p); }

std::string peerText(const sockaddr_in& peer) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return text;
}

} // namespace

ModbusServer::ModbusServer(const ModbusServerSettings& s, std::shared_ptr<const RegisterMap> m, OnWrites w, Log& l)
    : settings(s), map(std::move(m)), onWrites(std::move(w)), log(l) {}

ModbusServer::~ModbusServer() { stop(); }

void ModbusServer::start() {
    modbus_t* ctx = modbus_new_tcp(settings.listen.c_str(), settings.port);
    // Holds all 65536 holding and 65536 input registers, so that a wire address is the table
    // index; there are no coils or discrete inputs.
    modbus_mapping_t* registers = modbus_mapping_new(0, 0, 65536, 65536);
    if (ctx == nullptr || registers == nullptr) {
        if (ctx != nullptr) modbus_free(ctx);
        if (registers != nullptr) modbus_mapping_free(registers);
        throw korvanekit::OutputError("cannot set up the Modbus server: " + std::string(modbus_strerror(errno)));
    }
    // Stored before the steps that can still fail, so that stop() frees them on the error paths
    // below.
    context = ctx;
    mapping = registers;
    listenSocket = modbus_tcp_listen(ctx, 16);
    if (listenSocket < 0) {
        // Read before stop(), whose calls may change errno.
        const std::string why = modbus_strerror(errno);
        stop();
        throw korvanekit::OutputError("the Modbus server cannot listen on " + settings.listen + ":" +
                                      std::to_string(settings.port) + ": " + why +
                                      (settings.port < 1024 ? " (a port below 1024 needs CAP_NET_BIND_SERVICE)" : ""));
    }
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        stop();
        throw korvanekit::OutputError("cannot set up the Modbus server's wake pipe");
    }
    log.write(Log::INFO, "serving Modbus TCP on " + settings.listen + ":" + std::to_string(settings.port) +
                             ", unit " + std::to_string(settings.unitId) + ", " + std::to_string(map->size()) +
                             " register binding(s)");
    thread = std::thread([this] { serve(); });
}

void ModbusServer::stop() {
    // Not joinable after a failed start() or an earlier stop(); the rest then releases only what
    // is still set, so a repeated call does nothing.
    if (thread.joinable()) {
        const char stopByte = 0;
        if (::write(wakePipe[1], &stopByte, 1) < 0) {
            // The pipe is ours and empty; a failed write leaves the thread to its poll timeout.
        }
        thread.join();
    }
    for (int client : clients) {
        ::close(client);
    }
    clients.clear();
    if (listenSocket >= 0) {
        ::close(listenSocket);
        listenSocket = -1;
    }
    for (int& end : wakePipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
    if (context != nullptr) {
        // The context may still hold the last client's descriptor, closed above, so it is detached
        // before being freed.
        modbus_set_socket(contextOf(context), -1);
        modbus_free(contextOf(context));
        context = nullptr;
    }
    if (mapping != nullptr) {
        modbus_mapping_free(mappingOf(mapping));
        mapping = nullptr;
    }
}

void ModbusServer::publish(std::shared_ptr<const RegisterImage> next) {
    std::lock_guard<std::mutex> guard(imageMutex);
    image = std::move(next);
}

// Returns a shared owner, so the image stays alive for the request being judged while publish()
// swaps in the next.
std::shared_ptr<const RegisterImage> ModbusServer::latest() {
    std::lock_guard<std::mutex> guard(imageMutex);
    return image;
}

ModbusServerCounters ModbusServer::counters() const {
    std::lock_guard<std::mutex> guard(countersMutex);
    return count;
}

void ModbusServer::serve() {
    for (;;) {
        // Rebuilt each round because clients come and go: entry 0 is the wake pipe, 1 the
        // listener, and the clients follow from 2.
        std::vector<pollfd> watched;
        watched.push_back({wakePipe[0], POLLIN, 0});
        watched.push_back({listenSocket, POLLIN, 0});
        for (int client : clients) {
            watched.push_back({client, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            log.write(Log::ERROR, std::string("the Modbus server stopped: poll failed: ") + std::strerror(errno));
            return;
        }
        // Looked at first, so that a stop goes before waiting requests.
        if (watched[0].revents != 0) {
            return;
        }
        if (watched[1].revents & POLLIN) {
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            const int client = ::accept4(listenSocket, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
            if (client >= 0) {
                // The peer's address is in network order and Ipv4Network in host order, hence
                // ntohl. An empty allow-list matches nobody.
                const bool allowed = peer.sin_family == AF_INET &&
                                     std::any_of(settings.allow.begin(), settings.allow.end(),
                                                 [&](const Ipv4Network& n) { return n.contains(ntohl(peer.sin_addr.s_addr)); });
                const bool room = static_cast<int>(clients.size()) < settings.maxConnections;
                if (allowed && room) {
                    clients.push_back(client);
                } else {
                    ::close(client);
                    {
                        std::lock_guard<std::mutex> guard(countersMutex);
                        // The allow-list decides first: a client that is not on it counts as a
                        // refused client even when the server is full. With maxConnections 2, a
                        // third permitted client is a refused connection.
                        ++(allowed ? count.refusedConnections : count.refusedClients);
                    }
                    log.throttled(Log::WARNING, allowed ? "modbus:limit" : "modbus:allow", realMonotonicNs(),
                                  allowed ? "refused a Modbus client from " + peerText(peer) + ": " +
                                                std::to_string(settings.maxConnections) + " connections are open"
                                          : "refused a Modbus client from " + peerText(peer) +
                                                ": not on the allow-list");
                }
            }
        }
        // Copied out because answer() may erase from clients. A hang-up or an error also counts as
        // ready, and answer() finds it out on reading.
        std::vector<int> ready;
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents != 0) {
                ready.push_back(watched[i].fd);
            }
        }
        for (int client : ready) {
            answer(client);
        }
    }
}

void ModbusServer::answer(int client) {
    modbus_t* ctx = contextOf(context);
    modbus_set_socket(ctx, client);
    std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    const int length = modbus_receive(ctx, query);
    if (length == 0) {
        return;
    }
    const int header = modbus_get_header_length(ctx);
    if (length < 0 || length <= header) {
        // Closed, reset, or a frame libmodbus could not read: the connection is done.
        ::close(client);
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
        return;
    }
    RequestOutcome outcome;
    // The libmodbus TCP header is 7 bytes: the unit id is query[6], the function code query[7],
    // the register address query[8] and query[9]. A request of 12 bytes thus gives judge() the
    // last 5.
    if (query[header - 1] != settings.unitId) {
        outcome.exception = GATEWAY_TARGET_FAILED;
        outcome.reason = "unit id " + std::to_string(query[header - 1]) + " is not this server's " +
                         std::to_string(settings.unitId);
    } else {
        std::shared_ptr<const RegisterImage> current = latest();
        const RegisterImage empty;
        outcome = map->judge(query + header, static_cast<std::size_t>(length - header), current ? *current : empty);
    }
    if (outcome.exception == 0 && outcome.isWrite) {
        try {
            // Runs before the reply, so a client gets its confirmation only after the writes were
            // handed on.
            onWrites(outcome.writes);
        } catch (const std::exception& error) {
            outcome.exception = SERVER_FAILURE;
            outcome.reason = error.what();
        }
    }
    if (outcome.exception == 0 && !outcome.isWrite) {
        // High byte first: 0x01 and 0x2C give 300. modbus_reply takes a read's values from these
        // tables, so the judged words go in at the requested address; the copy relies on an
        // accepted read ending by register 65535.
        const unsigned address = static_cast<unsigned>(query[header + 1]) << 8 | query[header + 2];
        std::uint16_t* table =
            outcome.function == 3 ? mappingOf(mapping)->tab_registers : mappingOf(mapping)->tab_input_registers;
        std::copy(outcome.words.begin(), outcome.words.end(), table + address);
    }
    // For a write, modbus_reply also stores the values in the scratch tables; a later read puts
    // its own judged words there before it replies.
    const int sent = outcome.exception == 0 ? modbus_reply(ctx, query, length, mappingOf(mapping))
                                            : modbus_reply_exception(ctx, query, outcome.exception);
    {
        std::lock_guard<std::mutex> guard(countersMutex);
        // Counts judgements, not deliveries: a request whose reply could not be sent is counted
        // too.
        switch (outcome.exception) {
        case 0: ++count.served; break;
        case ILLEGAL_FUNCTION: ++count.refusedFunction; break;
        case ILLEGAL_ADDRESS: ++count.refusedAddress; break;
        case ILLEGAL_VALUE: ++count.refusedValue; break;
        default: ++count.refusedOther; break;
        }
    }
    if (outcome.exception != 0) {
        // One throttle key per exception code, so that many refusals of one kind do not hide
        // another.
        log.throttled(Log::WARNING, "modbus:refused:" + std::to_string(outcome.exception), realMonotonicNs(),
                      "refused a Modbus request (exception " + std::to_string(outcome.exception) + "): " +
                          outcome.reason);
    }
    if (sent < 0) {
        ::close(client);
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    }
}

} // namespace korvanegw
