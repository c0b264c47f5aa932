#ifndef REFHOST_MANAGER_H
#define REFHOST_MANAGER_H

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

// Told of every log line as it arrives, on the thread that logged it, with
// the lines' lock held: one call at a time.
class LogListener {
public:
    virtual ~LogListener() = default;
    virtual void logLine(const LogLine& line) = 0;
};

// The reference host manager: hands out its store and alert handles and
// keeps the first log lines and alert schedules and cancels (by default
// KEPT_BY_DEFAULT of each) and the counts of all, so its memory stays flat
// however long it runs; listeners see every one as it arrives.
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
// alertEvents, alertCounts, logLines and logLineCount give the live journals,
// to be read only while no logic is created or run (for example after the threads that drive the
// logics have joined).
class Manager : public zobase::IZoManager {
public:
    static constexpr std::size_t KEPT_BY_DEFAULT = 10000;

    // Keeps the first linesKept log lines and eventsKept alert events.
    explicit Manager(std::size_t linesKept = KEPT_BY_DEFAULT, std::size_t eventsKept = KEPT_BY_DEFAULT);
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
    const std::map<std::string, AlertJournal::Counts>& alertCounts() const { return journal.counts(); }
    const std::vector<LogLine>& logLines() const { return lines; }
    unsigned long long logLineCount() const { return lineCount; }
    // Null for none; the listeners must outlive their use.
    void setListeners(LogListener* lineListener, AlertListener* alertListener);

protected:
    // A host with its own kind of store hands it in here.
    explicit Manager(std::unique_ptr<VariableStore> store, std::size_t linesKept = KEPT_BY_DEFAULT,
                     std::size_t eventsKept = KEPT_BY_DEFAULT);

private:
    std::unique_ptr<VariableStore> variableStore;
    AlertJournal journal;
    std::mutex handlesMutex; // guards proxies and handleTexts
    // The alert ids and logic names the handles point at, each kept once.
    std::set<std::string> handleTexts;
    // Handles stay where they are for the manager's life; the library keeps pointers to them.
    std::vector<std::unique_ptr<AlertProxy>> proxies;
    std::mutex linesMutex; // guards lines, lineCount and lineListener
    std::size_t linesKept;
    std::vector<LogLine> lines;
    unsigned long long lineCount = 0;
    LogListener* lineListener = nullptr;
};

} // namespace refhost

#endif
