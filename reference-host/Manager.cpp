#include "Manager.h"

#include <utility>

namespace refhost {

Manager::Manager() : variableStore(&injector) {}

Manager::~Manager() {}

zobase::IAlertProxy* Manager::getAlertProxy(const std::string& alertId,
                                            const std::string& logicName,
                                            const boost::optional<std::string>& instanceName) {
    injector.onHostCall("getAlertProxy");
    std::lock_guard<std::mutex> guard(handlesMutex);
    if (refusedAlerts.count(alertId) != 0) {
        return nullptr;
    }
    proxies.push_back(std::unique_ptr<AlertProxy>(
        new AlertProxy(alertId, logicName, instanceName, journal)));
    return proxies.back().get();
}

void Manager::refuseAlert(const std::string& alertId) {
    std::lock_guard<std::mutex> guard(handlesMutex);
    refusedAlerts.insert(alertId);
}

zobase::IVariableStore& Manager::getVariableStore() {
    injector.onHostCall("getVariableStore");
    storeCalls.fetch_add(1, std::memory_order_relaxed);
    return variableStore;
}

void Manager::log(zobase::LogLevel level, const std::string& logicName,
                  const zobase::zologic::LogicConfig::InstanceDefinition& instance,
                  const std::string& text) {
    injector.onHostCall("log");
    LogLine line{level, logicName, instance.name, text};
    std::lock_guard<std::mutex> guard(linesMutex);
    lines.push_back(std::move(line));
}

} // namespace refhost
