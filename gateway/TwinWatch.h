#ifndef KORVANE_GATEWAY_TWIN_WATCH_H
#define KORVANE_GATEWAY_TWIN_WATCH_H

#include <string>

namespace korvanegw {

// One run of a gateway as it announces itself, retained, on its status topic
// + "/run" after every connect: a random id, the host, the process id and the
// wall-clock start in milliseconds.
struct RunIdentity {
    std::string id;
    std::string host;
    long long pid = 0;
    long long startedMs = 0;
};

// Tells this run from a twin: another gateway with the same status topic
// (the same client id and prefix, as a copied gateway file gives). The newer
// run keeps the topics and the older yields, so that exactly one is left
// whichever noticed first; a retained announcement of an earlier run of this
// gateway is older, so it never counts as a twin.
class TwinWatch {
public:
    // FUTURE: started beyond the clock skew two hosts may have, which no run
    // can be (a retained message any client could leave): it never wins.
    enum class Verdict { OWN, OLDER, NEWER, UNREADABLE, FUTURE };
    static constexpr long long CLOCK_SKEW_MS = 60 * 1000;

    explicit TwinWatch(RunIdentity own);
    // This process: a fresh random id, the host name, the pid, the time now.
    static RunIdentity thisRun();

    const RunIdentity& own() const { return self; }
    std::string payload() const;
    // What an announcement on the run topic says about this run; other gets
    // the announcing run when it is not this one; nowMs: the wall clock.
    // Never throws.
    Verdict judge(const std::string& payload, RunIdentity& other, long long nowMs) const;

private:
    RunIdentity self;
};

std::string describeRun(const RunIdentity& run);

} // namespace korvanegw

#endif
