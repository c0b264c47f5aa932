#include "reference-host/Manager.h"

#include <utility>

namespace refhost {

Manager::Manager() : Manager(std::unique_ptr<VariableStore>(new VariableStore)) {}

Manager::Manager(std::unique_ptr<VariableStore> store) : variableStore(std::move(store)) {}

Manager::~Manager() {}

zobase::IAlertProxy* Manager::getAlertProxy(const std::string& alertId, const std::string& logicName,
                                            const boost::optional<std::string>& instanceName) {
    std::lock_guard<std::mutex> guard(handlesMutex);
    proxies.push_back(std::unique_ptr<AlertProxy>(new AlertProxy(alertId, logicName, instanceName, journal)));
    return proxies.back().get();
}

zobase::IVariableStore& Manager::getVariableStore() { return *variableStore; }

void Manager::log(zobase::LogLevel level, const std::string& logicName,
                  const zobase::zologic::LogicConfig::InstanceDefinition& instance, const std::string& text) {
    LogLine line{level, logicName, instance.name, text};
    std::lock_guard<std::mutex> guard(linesMutex);
    lines.push_back(std::move(line));
}

} // namespace refhost
