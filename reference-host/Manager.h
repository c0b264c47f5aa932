#ifndef REFHOST_MANAGER_H
#define REFHOST_MANAGER_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AlertProxy.h"
#include "FaultInjector.h"
#include "VariableStore.h"
#include "zobase/src/zologic/IZoManager.h"

namespace refhost {

struct LogLine {
    zobase::LogLevel level;
    std::string logicName;
    std::string instanceName;
    std::string text;
};

// The reference host manager: hands out its store and alert handles, collects
// log lines, and counts (and on request fails) every call the library makes.
class Manager : public zobase::IZoManager {
public:
    Manager();
    ~Manager() override;

    zobase::IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) override;
    zobase::IVariableStore& getVariableStore() override;
    void log(zobase::LogLevel level, const std::string& logicName,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
             const std::string& text) override;

    VariableStore& store() { return variableStore; }
    FaultInjector& faults() { return injector; }
    // getAlertProxy answers null for these ids.
    void refuseAlert(const std::string& alertId) { refusedAlerts.insert(alertId); }
    // Handles handed out, in order (null ones are not listed).
    const std::vector<std::unique_ptr<AlertProxy> >& alertProxies() const { return proxies; }
    const std::vector<AlertEvent>& alertEvents() const { return journal; }
    const std::vector<LogLine>& logLines() const { return lines; }
    unsigned long storeRequests() const { return storeCalls; }

private:
    FaultInjector injector;
    VariableStore variableStore;
    std::set<std::string> refusedAlerts;
    std::vector<AlertEvent> journal;
    std::vector<std::unique_ptr<AlertProxy> > proxies;
    std::vector<LogLine> lines;
    unsigned long storeCalls = 0;
};

} // namespace refhost

#endif
