#ifndef REFHOST_MANAGER_H
#define REFHOST_MANAGER_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reference-host/AlertProxy.h"
#include "reference-host/VariableStore.h"
#include "zobase/src/zologic/IZoManager.h"

namespace refhost {

struct LogLine {
    zobase::LogLevel level;
    std::string logicName;
    std::string instanceName;
    std::string text;
};

// The reference host manager: hands out its store and alert handles and
// keeps the log lines and the alerts' schedules and cancels.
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
// forceTo, current) only while it holds the store's lock or while no cycle
// runs. store() may be used from any thread at any time; alertProxies,
// alertEvents and logLines give the live journals, to be read only while no
// logic is created or run (for example after the threads that drive the
// logics have joined).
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

    VariableStore& store() { return *variableStore; }
    // Handles handed out, in order.
    const std::vector<std::unique_ptr<AlertProxy>>& alertProxies() const { return proxies; }
    const std::vector<AlertEvent>& alertEvents() const { return journal.events(); }
    const std::vector<LogLine>& logLines() const { return lines; }

protected:
    // A host with its own kind of store hands it in here.
    explicit Manager(std::unique_ptr<VariableStore> store);

private:
    std::unique_ptr<VariableStore> variableStore;
    AlertJournal journal;
    std::mutex handlesMutex; // guards proxies
    // Handles stay where they are for the manager's life; the library keeps pointers to them.
    std::vector<std::unique_ptr<AlertProxy>> proxies;
    std::mutex linesMutex; // guards lines
    std::vector<LogLine> lines;
};

} // namespace refhost

#endif
