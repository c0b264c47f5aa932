/*
 * Matches a configuration against one logic type and builds its logics through the creator
 * function given at construction. isSupported checks type, qualifier and version;
 * createLogicInstances does not repeat those checks, so a caller that needs them must ask
 * isSupported first. Each logic is made from references into the configuration, not from copies
 * made here.
 */
#include "zobase/src/zologic/LogicFactory.h"

#include <boost/function/function_base.hpp>
#include <boost/throw_exception.hpp>

namespace zobase {
namespace zologic {

boost::optional<std::string> versionPrefix(const std::string& version) {
    // The search runs from the end: "1.2.3" gives "1.2", ".5" gives an empty prefix that still
    // counts as present, and "7" gives none.
    const std::string::size_type dot = version.rfind('.');
    if (dot == std::string::npos) {
        return boost::none;
    }
    return version.substr(0, dot);
}

bool isVersionAccepted(const std::string& served, const std::string& configured) {
    const boost::optional<std::string> servedPrefix = versionPrefix(served);
    const boost::optional<std::string> configuredPrefix = versionPrefix(configured);
    // Both optionals are tested before they are dereferenced. Versions without a dot are refused
    // even when equal, so "7" does not accept "7", while "1.2.3" accepts "1.2.9".
    return servedPrefix && configuredPrefix && *servedPrefix == *configuredPrefix;
}

LogicFactory::LogicFactory(const std::string& type, const std::string& version, const LogicCreator& creator,
                           bool requiresQualifier)
    : type(type), version(version), creator(creator), requiresQualifier(requiresQualifier) {}

LogicFactory::~LogicFactory() {}

bool LogicFactory::isSupported(const LogicConfig& config) const {
    const LogicConfig::HeaderInfo& header = config.header;
    if (header.typeName != type) {
        return false;
    }
    if (requiresQualifier) {
        if (!header.qualifier || header.qualifier->empty()) {
            return false;
        }
    } else if (header.qualifier) {
        // Even an empty qualifier marks a configuration meant for another factory.
        return false;
    }
    return isVersionAccepted(version, header.version);
}

std::vector<boost::shared_ptr<IControlLogic>> LogicFactory::createLogicInstances(const LogicConfig& config,
                                                                                 IZoManager& manager) const {
    // If one instance fails, unwinding destroys this vector and with it every
    // logic already made: the host gets all of them or none.
    std::vector<boost::shared_ptr<IControlLogic>> logics;
    logics.reserve(config.instances.size());
    for (const LogicConfig::InstanceDefinition& instance : config.instances) {
        // The section passed here is the one shared by all instances; an instance's own section
        // travels inside instance.
        logics.push_back(createLogic(config.section, instance, manager, config.header));
    }
    return logics;
}

std::string LogicFactory::getVersion() const { return version; }

boost::shared_ptr<IControlLogic> LogicFactory::createLogic(const LogicConfig::ConfigSection& section,
                                                           const LogicConfig::InstanceDefinition& instance,
                                                           IZoManager& manager,
                                                           const LogicConfig::HeaderInfo& header) const {
    // An empty creator shows up only when a logic is made, so a configuration without instances
    // still yields an empty list.
    if (!creator) {
        boost::throw_exception(boost::bad_function_call());
    }
    return creator(section, instance, header, manager);
}

} // namespace zologic
} // namespace zobase
