/*
 * Implements a minimal host that keeps variables in an arena and finds them through a map by name.
 * Status changes and log messages are ignored, and no alert proxy is provided. Callers take the
 * store's lock themselves; registering and finding do not lock.
 */
#include "bench/LeanHost.h"

namespace bench {

LeanVariable::LeanVariable(const zobase::VariableInfo& description) : zobase::Variable(0) {
    info = description;
    value = description.defaultValue ? *description.defaultValue : zobase::Variant(0);
}

zobase::VariableState LeanVariable::getStatus() const { return zobase::VS_CREATED; }
void LeanVariable::setStatus(zobase::VariableState) {}
void LeanVariable::setSource(zobase::VariableValueSource newSource) { source = newSource; }
void LeanVariable::setValue(const zobase::Variant& newValue, bool) { value = newValue; }

LeanStore::~LeanStore() {
    // The arena's objects are destroyed explicitly here, while the arena member, destroyed only
    // after this body, still holds their memory.
    for (const auto& entry : byName) {
        entry.second->~LeanVariable();
    }
}

zobase::Variable* LeanStore::registerVariable(const zobase::VariableInfo& info) {
    // A reference to the map's entry, null for a new name. Registering a name again returns the
    // existing variable and ignores the new description.
    LeanVariable*& slot = byName[info.name];
    if (slot == nullptr) {
        slot = arena.make<LeanVariable>(info);
    }
    return slot;
}

zobase::Variable* LeanStore::findVariable(const std::string& name) { return find(name); }

LeanVariable* LeanStore::find(const std::string& name) {
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

void LeanStore::lock() { mutex.lock(); }
void LeanStore::unlock() { mutex.unlock(); }

zobase::IAlertProxy* LeanManager::getAlertProxy(const std::string&, const std::string&,
                                                const boost::optional<std::string>&) {
    return nullptr;
}

zobase::IVariableStore& LeanManager::getVariableStore() { return store; }

void LeanManager::log(zobase::LogLevel, const std::string&,
                      const zobase::zologic::LogicConfig::InstanceDefinition&, const std::string&) {}

} // namespace bench
