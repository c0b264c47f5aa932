#ifndef ZOBASE_ZOLOGIC_IZO_MANAGER_H
#define ZOBASE_ZOLOGIC_IZO_MANAGER_H

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "zobase/src/zologic/IAlertProxy.h"
#include "zobase/src/zologic/IVariableStore.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace zobase {

enum LogLevel : std::int32_t {
    LL_DEBUG = 0,
    LL_INFO = 1,
    LL_WARNING = 2,
    LL_ERROR = 3
};

// The host process as a logic sees it.
class IZoManager {
public:
    virtual ~IZoManager() {}
    // Null means the host has no handle for the id; that is no error.
    virtual IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) = 0;
    virtual IVariableStore& getVariableStore() = 0;
    virtual void log(LogLevel level, const std::string& logicName,
                     const zologic::LogicConfig::InstanceDefinition& instance,
                     const std::string& text) = 0;
};

} // namespace zobase

#endif
