/*
 * Runs one thread per field device that reads the device's points over Modbus TCP each period and
 * hands accepted values to a callback. start() gives each thread its device and the index of its
 * first point, and poll() is that thread's whole life, sleeping in waitUntilNs() between rounds.
 * The threads share the stop flag and the counters under one mutex, while each libmodbus context
 * stays with the thread that made it.
 */
#include "gateway/ModbusPoller.h"

#include <cerrno>
#include <chrono>

#include <modbus/modbus.h>

#include "gateway/DigitValue.h"
#include "gateway/Log.h"
#include "gateway/RealClock.h"
#include "gateway/RegisterValue.h"

namespace korvanegw {

// The device list and the log are held by reference: both must outlive the threads, and the list
// must not change while they run.
ModbusPoller::ModbusPoller(const std::vector<ModbusDevice>& d, int backoffMinS, int backoffMaxS, OnValue v, Log& l)
    : devices(d), backoffMinMs(backoffMinS * 1000LL), backoffMaxMs(backoffMaxS * 1000LL), onValue(std::move(v)),
      log(l) {}

ModbusPoller::~ModbusPoller() { stop(); }

void ModbusPoller::start() {
    std::size_t first = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // first is captured by value, since it moves on for the next device: with devices of 3 and
        // 2 points, the second thread starts at 3 and reports points 3 and 4.
        threads.emplace_back([this, i, first] { poll(i, first); });
        first += devices[i].points.size();
    }
}

void ModbusPoller::stop() {
    {
        // The flag changes under the mutex the waiters test it with; otherwise a thread could test
        // it, miss the notification and sleep on to its deadline.
        std::lock_guard<std::mutex> guard(mutex);
        stopping = true;
    }
    stopped.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    threads.clear();
}

ModbusClientCounters ModbusPoller::counters() const {
    std::lock_guard<std::mutex> guard(mutex);
    return count;
}

bool ModbusPoller::waitUntilNs(long long deadlineNs) {
    std::unique_lock<std::mutex> lock(mutex);
    const long long waitNs = deadlineNs - realMonotonicNs();
    if (waitNs > 0) {
        stopped.wait_for(lock, std::chrono::nanoseconds(waitNs), [this] { return stopping; });
    }
    return !stopping;
}

void ModbusPoller::poll(std::size_t index, std::size_t firstPoint) {
    const ModbusDevice& device = devices[index];
    const std::string name = device.host + ":" + std::to_string(device.port) + " unit " + std::to_string(device.unitId);
    modbus_t* ctx = modbus_new_tcp_pi(device.host.c_str(), std::to_string(device.port).c_str());
    if (ctx == nullptr) {
        log.write(Log::ERROR, "the Modbus device " + name + " cannot be set up: " + modbus_strerror(errno));
        return;
    }
    modbus_set_slave(ctx, device.unitId);
    // libmodbus takes seconds and microseconds apart: 2500 ms becomes 2 and 500000.
    modbus_set_response_timeout(ctx, static_cast<std::uint32_t>(device.timeoutMs / 1000),
                                static_cast<std::uint32_t>(device.timeoutMs % 1000 * 1000));
    bool connected = false;
    long long delayMs = backoffMinMs;
    long long nextNs = realMonotonicNs();
    auto bump = [this](long long ModbusClientCounters::*counter) {
        std::lock_guard<std::mutex> guard(mutex);
        ++(count.*counter);
    };
    while (waitUntilNs(nextNs)) {
        if (!connected) {
            if (modbus_connect(ctx) != 0) {
                bump(&ModbusClientCounters::connectFailures);
                log.throttled(Log::WARNING, "modbus:" + name, realMonotonicNs(),
                              "the Modbus device " + name + " was not reached: " + modbus_strerror(errno) +
                                  "; next attempt in " + formatNumber(delayMs / 1000.0L) + " s");
                // With a backoff of 1 to 30 s the waits are 1, 2, 4, 8, 16 and then 30 s; a
                // successful connection sets the delay back to the minimum.
                nextNs = realMonotonicNs() + delayMs * 1000000LL;
                delayMs = std::min(delayMs * 2, backoffMaxMs);
                continue;
            }
            connected = true;
            delayMs = backoffMinMs;
        }
        for (std::size_t p = 0; p < device.points.size() && connected; ++p) {
            const ModbusPoint& point = device.points[p];
            RegisterWords words{};
            std::uint8_t bit = 0;
            int read = -1;
            switch (point.function) {
            case PointFunction::HOLDING:
                read = modbus_read_registers(ctx, static_cast<int>(point.address), static_cast<int>(wordsOf(point.type)),
                                             words.data());
                break;
            case PointFunction::INPUT:
                read = modbus_read_input_registers(ctx, static_cast<int>(point.address),
                                                   static_cast<int>(wordsOf(point.type)), words.data());
                break;
            case PointFunction::COIL:
                read = modbus_read_bits(ctx, static_cast<int>(point.address), 1, &bit);
                break;
            case PointFunction::DISCRETE:
                read = modbus_read_input_bits(ctx, static_cast<int>(point.address), 1, &bit);
                break;
            }
            if (read < 0) {
                // Saved first, as the lock and the log calls below may change errno.
                const int error = errno;
                // libmodbus reports a device's exception as MODBUS_ENOBASE plus its code, so
                // exception 2 is MODBUS_ENOBASE + 2. Such an answer leaves requests and replies in
                // step, so the connection is kept.
                const bool exception = error > MODBUS_ENOBASE && error <= MODBUS_ENOBASE + 11;
                bump(exception ? &ModbusClientCounters::exceptions : &ModbusClientCounters::timeouts);
                log.throttled(Log::WARNING, "modbus:" + point.what, realMonotonicNs(),
                              "no value from " + point.what + ": " + modbus_strerror(error));
                if (!exception) {
                    // A late answer would meet the next request: start that on a fresh connection.
                    modbus_close(ctx);
                    // Also ends the loop over the points; the remaining ones wait for the next
                    // round, which connects first.
                    connected = false;
                }
                continue;
            }
            bump(&ModbusClientCounters::polls);
            const bool bits = point.function == PointFunction::COIL || point.function == PointFunction::DISCRETE;
            const long double number = bits ? (bit != 0 ? 1 : 0) : decodeRegister(point.type, point.order, words);
            ParsedPayload judged = judgeNumber(point.rule, number);
            if (!judged.accepted) {
                log.throttled(Log::WARNING, "modbus:" + point.what, realMonotonicNs(),
                              "refused the value of " + point.what + " for " + point.variable + ": " + judged.refusal);
                continue;
            }
            onValue(firstPoint + p, judged.value);
        }
        // Counted from the due time, not from now, so that the rounds do not drift. With a period
        // of 1000 ms, a round due at 5000 that ends at 7300 would be due again at 6000, and starts
        // at 7300 instead.
        nextNs += device.periodMs * 1000000LL;
        const long long nowNs = realMonotonicNs();
        if (nextNs < nowNs) {
            nextNs = nowNs; // a slow device skips its missed polls rather than bursting
        }
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

} // namespace korvanegw
