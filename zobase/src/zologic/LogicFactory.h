#ifndef ZOBASE_ZOLOGIC_LOGIC_FACTORY_H
#define ZOBASE_ZOLOGIC_LOGIC_FACTORY_H

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "zobase/src/zologic/ILogicFactory.h"

namespace zobase {
namespace zologic {

// The text before the last '.' of a version; none when it has no '.'.
boost::optional<std::string> versionPrefix(const std::string& version);

// Whether a factory of version `served` accepts a configuration of version
// `configured`: both have a prefix and the prefixes are equal, so only the
// part after the last '.' may differ.
bool isVersionAccepted(const std::string& served, const std::string& configured);

// Note the argument order: header before manager.
typedef boost::function<boost::shared_ptr<IControlLogic>(const LogicConfig::ConfigSection&,
                                                         const LogicConfig::InstanceDefinition&,
                                                         const LogicConfig::HeaderInfo&, IZoManager&)>
    LogicCreator;

// Serves one logic type: accepts configurations of that type whose version it
// accepts (isVersionAccepted), and creates one logic per instance.
class LogicFactory : public ILogicFactory, public boost::noncopyable {
public:
    LogicFactory(const std::string& type, const std::string& version, const LogicCreator& creator,
                 bool requiresQualifier = false);
    ~LogicFactory() override;

    bool isSupported(const LogicConfig& config) const override;
    std::vector<boost::shared_ptr<IControlLogic>> createLogicInstances(const LogicConfig& config,
                                                                       IZoManager& manager) const override;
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
