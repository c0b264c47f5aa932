#ifndef KORVANE_GATEWAY_MODBUS_SERVER_H
#define KORVANE_GATEWAY_MODBUS_SERVER_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gateway/ModbusSettings.h"
#include "gateway/RegisterMap.h"

namespace korvanegw {

class Log;

struct ModbusServerCounters {
    long long served = 0;
    long long refusedFunction = 0; // exception 1
    long long refusedAddress = 0;  // exception 2
    long long refusedValue = 0;    // exception 3
    long long refusedOther = 0;    // exception 4 (a value that does not fit), 11 (another unit id)
    long long refusedClients = 0;  // not on the allow-list, closed at accept
    long long refusedConnections = 0; // past the connection limit, closed at accept
};

// Modbus TCP on libmodbus: the register map served from one thread of its own.
//
// Threads. start() binds the port on the caller's thread (OutputError when it
// cannot) and starts the server's thread, which owns every socket and the
// libmodbus context: it accepts (refusing clients off the allow-list and past
// the connection limit), reads requests and answers each against the image
// published last, so a request sees one cycle's values. The cycle's thread
// calls publish after each cycle: a pointer swap under a mutex, never waiting
// on a client. onWrites runs on the server's thread with every write of one
// accepted request, before the answer goes out; it must not block and must
// not throw (a throw is answered with exception 4). counters() may be called
// from any thread. stop() (and the destructor) ends and joins the thread.
class ModbusServer {
public:
    using OnWrites = std::function<void(const std::vector<RegisterWrite>&)>;

    ModbusServer(const ModbusServerSettings& settings, std::shared_ptr<const RegisterMap> map, OnWrites onWrites,
                 Log& log);
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    void start();
    void stop();
    void publish(std::shared_ptr<const RegisterImage> image);
    ModbusServerCounters counters() const;

private:
    void serve();
    void answer(int client);
    std::shared_ptr<const RegisterImage> latest();

    ModbusServerSettings settings;
    std::shared_ptr<const RegisterMap> map;
    OnWrites onWrites;
    Log& log;
    void* context = nullptr; // modbus_t
    void* mapping = nullptr; // modbus_mapping_t: the answers' scratch registers
    int listenSocket = -1;
    int wakePipe[2] = {-1, -1};
    std::vector<int> clients;
    std::thread thread;
    mutable std::mutex imageMutex;
    std::shared_ptr<const RegisterImage> image;
    mutable std::mutex countersMutex;
    ModbusServerCounters count;
};

} // namespace korvanegw

#endif
