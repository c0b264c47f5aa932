#ifndef ZOBASE_ZOLOGIC_ILOGIC_FACTORY_H
#define ZOBASE_ZOLOGIC_ILOGIC_FACTORY_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "zobase/src/zologic/IControlLogic.h"
#include "zobase/src/zologic/IZoManager.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace zobase {
namespace zologic {

class ILogicFactory {
public:
    virtual ~ILogicFactory() {}
    virtual bool isSupported(const LogicConfig& config) const = 0;
    // All logics of the configuration, in instance order, or an exception and none.
    virtual std::vector<boost::shared_ptr<IControlLogic>> createLogicInstances(const LogicConfig& config,
                                                                               IZoManager& manager) const = 0;
    virtual std::string getVersion() const = 0;
};

} // namespace zologic
} // namespace zobase

#endif
