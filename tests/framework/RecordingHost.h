/*
 * Passes the library's calls on to a test host and appends a short text for each to one list. The
 * manager owns that list and hands out its own store wrapper in place of the host's, so manager
 * and store calls end up in a single sequence. A text is added before the call is forwarded, so a
 * call that throws is still listed. Variables come straight from the host, so writes to them are
 * not listed.
 */
#ifndef TESTS_FRAMEWORK_RECORDING_HOST_H
#define TESTS_FRAMEWORK_RECORDING_HOST_H

#include <string>
#include <vector>

#include "tests/support/host/TestHost.h"

namespace fwtest {

// Sits between the library and a reference host and writes down every call
// the library makes, with its argument, so tests can check the exact order.
class RecordingStore : public zobase::IVariableStore {
public:
    RecordingStore(zobase::IVariableStore& target, std::vector<std::string>& calls)
        : target(target), calls(calls) {}

    zobase::Variable* registerVariable(const zobase::VariableInfo& info) override {
        calls.push_back("register " + info.name);
        zobase::Variable* variable = target.registerVariable(info);
        // The host has registered the variable by now, even when the caller is told null.
        return answerNullForRegister ? nullptr : variable;
    }
    zobase::Variable* findVariable(const std::string& name) override {
        calls.push_back("find " + name);
        return target.findVariable(name);
    }
    void lock() override {
        calls.push_back("lock");
        target.lock();
    }
    void unlock() override {
        calls.push_back("unlock");
        target.unlock();
    }

    // A host that breaks its promise of never answering null.
    bool answerNullForRegister = false;

private:
    zobase::IVariableStore& target;
    std::vector<std::string>& calls;
};

class RecordingManager : public zobase::IZoManager {
public:
    explicit RecordingManager(testhost::Manager& host) : host(host), recordingStore(host.store(), calls) {}

    zobase::IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) override {
        // An absent instance name is written as a dash, for example "alert probe mapper -".
        calls.push_back("alert " + alertId + " " + logicName + " " +
                        (instanceName ? *instanceName : std::string("-")));
        return host.getAlertProxy(alertId, logicName, instanceName);
    }
    zobase::IVariableStore& getVariableStore() override {
        calls.push_back("store");
        // Called for its effect on the host, which counts the request and may throw an injected
        // fault; the returned store is dropped in favour of the wrapper.
        host.getVariableStore();
        return recordingStore;
    }
    void log(zobase::LogLevel level, const std::string& logicName,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
             const std::string& text) override {
        calls.push_back("log");
        host.log(level, logicName, instance, text);
    }

    // Declared before recordingStore, which keeps a reference to it.
    std::vector<std::string> calls;
    testhost::Manager& host;
    RecordingStore recordingStore;
};

} // namespace fwtest

#endif
