#ifndef KORVANE_GATEWAY_MODBUS_POLLER_H
#define KORVANE_GATEWAY_MODBUS_POLLER_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "gateway/ModbusSettings.h"
#include "zobase/src/Variant.h"

namespace korvanegw {

class Log;

struct ModbusClientCounters {
    long long polls = 0;      // points read and answered
    long long timeouts = 0;   // requests not answered within the device's timeout
    long long exceptions = 0; // requests answered with a Modbus exception
    long long connectFailures = 0;
};

// Field devices polled over Modbus TCP on libmodbus.
//
// Threads. start() starts one thread per device, which owns that device's
// libmodbus context: it connects (again after a failure, with a delay that
// doubles from backoffMinS to backoffMaxS), reads every point each period
// and hands each judged value to onValue on that thread. A device that is
// slow or away holds up only its own thread: never the cycle, never another
// device. A point that gets no value gets no call: the cycle's staleness
// check sets its error code. onValue must not block or throw. counters()
// may be called from any thread; stop() (and the destructor) ends and joins
// every thread, within a device's timeout.
class ModbusPoller {
public:
    // point: the index over every device's points, in the file's order.
    using OnValue = std::function<void(std::size_t point, const zobase::Variant& value)>;

    ModbusPoller(const std::vector<ModbusDevice>& devices, int backoffMinS, int backoffMaxS, OnValue onValue, Log& log);
    ~ModbusPoller();
    ModbusPoller(const ModbusPoller&) = delete;
    ModbusPoller& operator=(const ModbusPoller&) = delete;

    void start();
    void stop();
    ModbusClientCounters counters() const;

private:
    void poll(std::size_t device, std::size_t firstPoint);
    // False when stopped meanwhile.
    bool waitUntilNs(long long deadlineNs);

    const std::vector<ModbusDevice>& devices;
    long long backoffMinMs;
    long long backoffMaxMs;
    OnValue onValue;
    Log& log;
    std::vector<std::thread> threads;
    mutable std::mutex mutex; // guards stopping and count
    std::condition_variable stopped;
    bool stopping = false;
    ModbusClientCounters count;
};

} // namespace korvanegw

#endif
