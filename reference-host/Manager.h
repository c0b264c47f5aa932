#ifndef REFHOST_MANAGER_H
#define REFHOST_MANAGER_H

#include <atomic>
#include <memory>
#include <mutex>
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
//
// Threads. The host may create, cycle and release its logics on any number of
// threads, one logic on one thread at a time. What reaches this host then:
// - getVariableStore, getAlertProxy, log, the store's registerVariable and
//   findVariable, and the handles' schedule and cancel come from any thread,
//   at the same time, with or without the store's lock: at construction no
//   lock is held, in a cycle the cycle's thread holds it (callLogic asks for
//   the store before it locks). Each guards its own state.
// - The store's lock is a plain mutex, not re-entrant; see VariableStore.
// - A variable's setValue comes only from a cycle, so under the store's lock,
//   which is all that guards the variables.
// The host's own side follows the same rule: it touches variables (hostWrite,
// forceTo, current, writes) only while it holds the store's lock or while no
// cycle runs. store(), faults(), refuseAlert and storeRequests may be used from
// any thread at any time; alertProxies, alertEvents and logLines give the live
// journals, to be read only while no logic is created or run (for example
// after the threads that drive the logics have joined).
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
    void refuseAlert(const std::string& alertId);
    // Handles handed out, in order (null ones are not listed).
    const std::vector<std::unique_ptr<AlertProxy> >& alertProxies() const { return proxies; }
    const std::vector<AlertEvent>& alertEvents() const { return journal.events(); }
    const std::vector<LogLine>& logLines() const { return lines; }
    unsigned long storeRequests() const { return storeCalls.load(); }

private:
    FaultInjector injector;
    VariableStore variableStore;
    AlertJournal journal;
    std::mutex handlesMutex;  // guards refusedAlerts and proxies
    std::set<std::string> refusedAlerts;
    // Handles stay where they are for the manager's life; the library keeps pointers to them.
    std::vector<std::unique_ptr<AlertProxy> > proxies;
    std::mutex linesMutex;    // guards lines
    std::vector<LogLine> lines;
    std::atomic<unsigned long> storeCalls{0};
};

} // namespace refhost

#endif
