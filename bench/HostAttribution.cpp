/*
 * Wraps a host's manager and variable store so that heap allocations made inside the host are left
 * out of the count. Each method holds a Pause object while it forwards the call, and counting
 * resumes when the method returns. The wrapped host must outlive both wrappers, which keep
 * references to it.
 */
#include "bench/HostAttribution.h"

#include "heap-counter/HeapCount.h"

namespace bench {

zobase::Variable* AttributingStore::registerVariable(const zobase::VariableInfo& info) {
    heapcount::Pause hostWork;
    return host.registerVariable(info);
}

zobase::Variable* AttributingStore::findVariable(const std::string& name) {
    heapcount::Pause hostWork;
    return host.findVariable(name);
}

void AttributingStore::lock() {
    heapcount::Pause hostWork;
    host.lock();
}

void AttributingStore::unlock() {
    heapcount::Pause hostWork;
    host.unlock();
}

AttributingManager::AttributingManager(zobase::IZoManager& host)
    : host(host), store(host.getVariableStore()) {}

zobase::IAlertProxy* AttributingManager::getAlertProxy(const std::string& alertId,
                                                       const std::string& logicName,
                                                       const boost::optional<std::string>& instanceName) {
    heapcount::Pause hostWork;
    return host.getAlertProxy(alertId, logicName, instanceName);
}

zobase::IVariableStore& AttributingManager::getVariableStore() {
    heapcount::Pause hostWork;
    // The host is still called so that its work takes place, but its result is dropped: returning
    // the host's own store would let later calls bypass the pausing wrapper.
    host.getVariableStore();
    return store;
}

void AttributingManager::log(zobase::LogLevel level, const std::string& logicName,
                             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
                             const std::string& text) {
    heapcount::Pause hostWork;
    host.log(level, logicName, instance, text);
}

} // namespace bench
