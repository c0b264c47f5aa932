#ifndef ZOBASE_ZOLOGIC_LOGIC_FACTORY_H
#define ZOBASE_ZOLOGIC_LOGIC_FACTORY_H

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "ILogicFactory.h"

namespace zobase {
namespace zologic {

// Note the argument order: header before manager.
typedef boost::function<boost::shared_ptr<IControlLogic>(
    const LogicConfig::ConfigSection&, const LogicConfig::InstanceDefinition&,
    const LogicConfig::HeaderInfo&, IZoManager&)>
    LogicCreator;

// Serves one logic type: accepts configurations of that type whose version
// differs at most in the last component, and creates one logic per instance.
class LogicFactory : public ILogicFactory, public boost::noncopyable {
public:
    LogicFactory(const std::string& type, const std::string& version, const LogicCreator& creator,
                 bool requiresQualifier = false);
    ~LogicFactory() override;

    bool isSupported(const LogicConfig& config) const override;
    std::vector<boost::shared_ptr<IControlLogic> >
    createLogicInstances(const LogicConfig& config, IZoManager& manager) const override;
    std::string getVersion() const override;

    boost::shared_ptr<IControlLogic> createLogic(const LogicConfig::ConfigSection& section,
                                                 const LogicConfig::InstanceDefinition& instance,
                                                 IZoManager& manager,
                                                 const LogicConfig::HeaderInfo& header) const;

private:
    std::string type;
    std::string version;
    LogicCreator creator;
    bool requiresQualifier;
};

} // namespace zologic
} // namespace zobase

#endif
