#include "Manager.h"

namespace refhost {

Manager::Manager() : variableStore(&injector) {}

Manager::~Manager() {}

zobase::IAlertProxy* Manager::getAlertProxy(const std::string& alertId,
                                            const std::string& logicName,
                                            const boost::optional<std::string>& instanceName) {
    injector.onHostCall("getAlertProxy");
    if (refusedAlerts.count(alertId) != 0) {
        return nullptr;
    }
    proxies.push_back(std::unique_ptr<AlertProxy>(
        new AlertProxy(alertId, logicName, instanceName, journal)));
    return proxies.back().get();
}

zobase::IVariableStore& Manager::getVariableStore() {
    injector.onHostCall("getVariableStore");
    ++storeCalls;
    return variableStore;
}

void Manager::log(zobase::LogLevel level, const std::string& logicName,
                  const zobase::zologic::LogicConfig::InstanceDefinition& instance,
                  const std::string& text) {
    injector.onHostCall("log");
    lines.push_back(LogLine{level, logicName, instance.name, text});
}

} // namespace refhost
