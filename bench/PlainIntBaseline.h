#ifndef BENCH_PLAIN_INT_BASELINE_H
#define BENCH_PLAIN_INT_BASELINE_H

#include <mutex>

namespace bench {

// The least a host must offer one mapper cycle: a lock and two writes, behind
// virtual calls the compiler cannot see through.
class PlainHost {
public:
    virtual ~PlainHost();
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void writeError(int value) = 0;
    virtual void writeValue(int value) = 0;
};

// The mapper's variables as plain ints.
struct PlainVariables {
    int outputValue = 0;
    int outputError = 0;
    int calibration = 0;
    int manualValue = 0;
    int manualError = 0;
    int valueMode = 0;
    int errorMode = 0;
    int smoothing = 0;
    int inputValue = 0;
    int inputError = 0;
};

// Stores the two writes into the variables and locks a real mutex.
class MutexPlainHost : public PlainHost {
public:
    explicit MutexPlainHost(PlainVariables& variables);
    void lock() override;
    void unlock() override;
    void writeError(int value) override;
    void writeValue(int value) override;

private:
    PlainVariables& variables;
    std::mutex mutex;
};

struct PlainSmoothing {
    int delta = 5;
    long long periodMs = 5000;
    long long lastStepMs = 0;
    bool firstStep = true;
    bool errorChanged = false;
};

// The mapper's decision on plain ints; nowMs stands in for the clock.
void plainCycle(PlainHost& host, PlainVariables& variables, PlainSmoothing& smoothing, long long nowMs);

// Opaque to the optimiser, so the call sites cannot devirtualise.
PlainHost* makeOpaque(PlainHost* host);

} // namespace bench

#endif
