#ifndef KORVANE_GATEWAY_WAKE_EVENT_H
#define KORVANE_GATEWAY_WAKE_EVENT_H

namespace korvanegw {

// A flag one thread raises and another waits for, with a timeout, on an
// eventfd. Not a condition variable: its timed waits read the steady clock,
// which is the plug-in's virtual clock in a live host.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void raise();
    // True when raised (and clears it); false after timeoutMs of real time.
    bool waitMs(long long timeoutMs);
    // The same to the nanosecond, for waits shorter than a millisecond.
    bool waitNs(long long timeoutNs);
    // Clears it without waiting.
    void clear();
    // For a poll of one's own: readable while raised.
    int descriptor() const { return fd; }

private:
    int fd;
};

} // namespace korvanegw

#endif
