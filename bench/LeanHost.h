#ifndef BENCH_LEAN_HOST_H
#define BENCH_LEAN_HOST_H

#include <map>
#include <mutex>
#include <string>

#include "reference-host/VariableArena.h"
#include "zobase/src/Variable.h"
#include "zobase/src/zologic/IVariableStore.h"
#include "zobase/src/zologic/IZoManager.h"

namespace bench {

// The least host a mapper can run on, doing per cycle what the plain-int
// baseline's host does: one mutex, a stored value per write. It separates the
// library's cost from the reference host's checks and bookkeeping.
class LeanVariable : public zobase::Variable {
public:
    explicit LeanVariable(const zobase::VariableInfo& description);
    zobase::VariableState getStatus() const override;
    void setStatus(zobase::VariableState state) override;
    void setSource(zobase::VariableValueSource newSource) override;
    void setValue(const zobase::Variant& newValue, bool flag) override;
    void hostWrite(const zobase::Variant& newValue) { value = newValue; }
};

// Its variables lie side by side in an arena, as the reference host's do.
class LeanStore : public zobase::IVariableStore {
public:
    LeanStore() = default;
    ~LeanStore() override;
    LeanStore(const LeanStore&) = delete;
    LeanStore& operator=(const LeanStore&) = delete;
    zobase::Variable* registerVariable(const zobase::VariableInfo& info) override;
    zobase::Variable* findVariable(const std::string& name) override;
    void lock() override;
    void unlock() override;
    LeanVariable* find(const std::string& name);

private:
    std::map<std::string, LeanVariable*> byName;
    refhost::VariableArena arena;
    std::mutex mutex;
};

class LeanManager : public zobase::IZoManager {
public:
    zobase::IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) override;
    zobase::IVariableStore& getVariableStore() override;
    void log(zobase::LogLevel level, const std::string& logicName,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
             const std::string& text) override;
    LeanStore store;
};

} // namespace bench

#endif
