/*
 * Connects the library's calls to the store, the alert journal and the log. Handles and log lines
 * each have their own mutex, and alert events go from a handle straight to the journal without
 * passing through the manager again.
 */
#include "reference-host/Manager.h"

#include <utility>

namespace refhost {

Manager::Manager(std::size_t linesKept, std::size_t eventsKept)
    : Manager(std::unique_ptr<VariableStore>(new VariableStore), linesKept, eventsKept) {}

Manager::Manager(std::unique_ptr<VariableStore> store, std::size_t keptLines, std::size_t eventsKept)
    : variableStore(std::move(store)), journal(eventsKept), linesKept(keptLines) {}

Manager::~Manager() {}

zobase::IAlertProxy* Manager::getAlertProxy(const std::string& alertId, const std::string& logicName,
                                            const boost::optional<std::string>& instanceName) {
    std::lock_guard<std::mutex> guard(handlesMutex);
    // Set nodes stay put when others are inserted, so a handle can keep this address; a repeated
    // text yields the one already held.
    const std::string& id = *handleTexts.insert(alertId).first;
    const std::string& logic = *handleTexts.insert(logicName).first;
    proxies.push_back(std::unique_ptr<AlertProxy>(new AlertProxy(id, logic, instanceName, journal)));
    return proxies.back().get();
}

zobase::IVariableStore& Manager::getVariableStore() { return *variableStore; }

void Manager::log(zobase::LogLevel level, const std::string& logicName,
                  const zobase::zologic::LogicConfig::InstanceDefinition& instance, const std::string& text) {
    // Built before the lock is taken, so copying the strings does not hold up other logging
    // threads.
    LogLine line{level, logicName, instance.name, text};
    std::lock_guard<std::mutex> guard(linesMutex);
    ++lineCount;
    if (lineListener != nullptr) {
        lineListener->logLine(line);
    }
    if (lines.size() < linesKept) {
        lines.push_back(std::move(line));
    }
}

void Manager::setListeners(LogListener* logListener, AlertListener* alertListener) {
    {
        std::lock_guard<std::mutex> guard(linesMutex);
        lineListener = logListener;
    }
    journal.setListener(alertListener);
}

} // namespace refhost
