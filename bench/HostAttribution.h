#ifndef BENCH_HOST_ATTRIBUTION_H
#define BENCH_HOST_ATTRIBUTION_H

#include "zobase/src/zologic/IVariableStore.h"
#include "zobase/src/zologic/IZoManager.h"

namespace bench {

// Forwards every call to the real host store with heap counting paused, so
// whatever the host allocates for itself is not charged to the library.
class AttributingStore : public zobase::IVariableStore {
public:
    explicit AttributingStore(zobase::IVariableStore& host) : host(host) {}
    zobase::Variable* registerVariable(const zobase::VariableInfo& info) override;
    zobase::Variable* findVariable(const std::string& name) override;
    void lock() override;
    void unlock() override;

private:
    zobase::IVariableStore& host;
};

// The manager side of the same separation.
class AttributingManager : public zobase::IZoManager {
public:
    explicit AttributingManager(zobase::IZoManager& host);
    zobase::IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) override;
    zobase::IVariableStore& getVariableStore() override;
    void log(zobase::LogLevel level, const std::string& logicName,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
             const std::string& text) override;

private:
    zobase::IZoManager& host;
    AttributingStore store;
};

} // namespace bench

#endif
