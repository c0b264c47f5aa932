#ifndef ZOBASE_ZOLOGIC_IZO_MANAGER_H
#define ZOBASE_ZOLOGIC_IZO_MANAGER_H

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "zobase/src/zologic/IAlertProxy.h"
#include "zobase/src/zologic/IVariableStore.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace zobase {

enum LogLevel : std::int32_t { LL_DEBUG = 0, LL_INFO = 1, LL_WARNING = 2, LL_ERROR = 3 };

// The host process as a logic sees it; the host implements it, the library
// only calls it, through the reference each logic receives at construction.
// The manager must outlive every logic made with it.
//
// Threads: the library starts none. It calls the host only on the thread that
// constructs a logic or calls its callLogic, so a host that drives each logic
// from one thread sees no concurrent calls from that logic. Construction runs
// without the store's lock; each cycle holds it (see IVariableStore).
//
// Time: no call here passes it. The library reads CLOCK_MONOTONIC itself
// (helpers/SimpleClock), so a host that sets the time a logic sees answers
// clock_gettime for the process, as reference-host/VirtualClock does.
//
// Exceptions: whatever a host call throws passes unchanged to the host's own
// call into the library (the factory, a logic's constructor, callLogic). The
// library catches none of them, releases nothing it obtained from the host,
// and on the way out of a cycle unlocks the store (IVariableStore).
class IZoManager {
public:
    virtual ~IZoManager() {}
    // Called once per configured alert while a logic is constructed. The
    // handle stays the host's: the library keeps the pointer for the logic's
    // life, never deletes it, and calls schedule and cancel on it. Null means
    // the host has no handle for the id; that is no error, and acting on the
    // alert is then a quiet no-op. The instance name is absent for the
    // configuration's global alerts.
    virtual IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) = 0;
    // Asked anew before every lookup and once at the start of every cycle; it
    // must answer with the same usable store each time.
    virtual IVariableStore& getVariableStore() = 0;
    // The logic's text, unformatted and unfiltered; called from a logic's own
    // code, so with the lock held when that code runs inside a cycle.
    virtual void log(LogLevel level, const std::string& logicName,
                     const zologic::LogicConfig::InstanceDefinition& instance, const std::string& text) = 0;
};

} // namespace zobase

#endif
