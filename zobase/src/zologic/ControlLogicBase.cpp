#include "zobase/src/zologic/ControlLogicBase.h"

#include <cstdint>

#include "zobase/src/LocatedThrow.h"
#include "zobase/src/Variable.h"

namespace zobase {
namespace zologic {

namespace {

typedef ControlLogicBase::VarTriplet VarTriplet;
typedef ControlLogicBase::VarTriplets VarTriplets;

// Releases the store's lock when a cycle leaves early by an exception. The
// normal path dismisses it and unlocks itself, so that a failing unlock reaches
// the host instead of being lost in a destructor.
class CycleUnlockGuard {
public:
    explicit CycleUnlockGuard(IVariableStore& lockedStore) : store(&lockedStore) {}
    CycleUnlockGuard(const CycleUnlockGuard&) = delete;
    CycleUnlockGuard& operator=(const CycleUnlockGuard&) = delete;
    ~CycleUnlockGuard() {
        if (store == nullptr) {
            return;
        }
        try {
            store->unlock();
        } catch (...) {
            // Already unwinding: the exception that ended the cycle is the one the
            // host must see; a second one would terminate the process.
        }
    }
    void dismiss() { store = nullptr; }

private:
    IVariableStore* store;
};

// The store is asked anew for every lookup, as the host may hand out its
// current store each time.
Variable* findPartner(IZoManager& manager, const boost::optional<std::string>& name) {
    if (!name) {
        return nullptr;
    }
    return manager.getVariableStore().findVariable(*name);
}

Variable* bindLocal(IZoManager& manager, const LogicConfig::VariableDeclaration& declaration) {
    return manager.getVariableStore().registerVariable(declaration.info);
}

Variable* bindLocal(IZoManager& manager, const LogicConfig::VariableReference& reference) {
    return manager.getVariableStore().findVariable(reference.name);
}

template <typename Declaration>
void bindOne(IZoManager& manager, VarTriplets& triplets, const std::string& key,
             const Declaration& declaration, const std::string* group, bool mayBeMissing) {
    VarTriplet triplet;
    triplet.local = bindLocal(manager, declaration);
    if (mayBeMissing && triplet.local == nullptr) {
        // A reference to a variable that does not exist binds nothing and keeps
        // whatever an earlier pass bound under the key.
        return;
    }
    triplet.import = findPartner(manager, declaration.importName);
    triplet.remote = findPartner(manager, declaration.remoteName);
    if (group != nullptr) {
        triplet.group = *group;
        triplet.extraName = declaration.extraName;
    }
    triplets[key] = std::move(triplet);
}

template <typename Declarations>
void bindFlat(IZoManager& manager, VarTriplets& triplets, const Declarations& declarations,
              bool mayBeMissing) {
    for (const auto& entry : declarations) {
        bindOne(manager, triplets, entry.first, entry.second, nullptr, mayBeMissing);
    }
}

template <typename Groups>
void bindGrouped(IZoManager& manager, VarTriplets& triplets, const Groups& groups, bool mayBeMissing) {
    for (const auto& group : groups) {
        for (const auto& entry : group.second) {
            bindOne(manager, triplets, entry.first, entry.second, &group.first, mayBeMissing);
        }
    }
}

const std::string& hostName(const LogicConfig::VariableDeclaration& declaration) {
    return declaration.info.name;
}

const std::string& hostName(const LogicConfig::VariableReference& reference) { return reference.name; }

// Flat declarations first; among groups the smallest group name wins. The
// store is asked for the declared variable itself, as it is now.
template <typename Declarations, typename Groups>
Variable* findDeclared(IZoManager& manager, const Declarations& flat, const Groups& groups,
                       const std::string& key) {
    const auto found = flat.find(key);
    if (found != flat.end()) {
        return manager.getVariableStore().findVariable(hostName(found->second));
    }
    for (const auto& group : groups) {
        const auto inGroup = group.second.find(key);
        if (inGroup != group.second.end()) {
            return manager.getVariableStore().findVariable(hostName(inGroup->second));
        }
    }
    return nullptr;
}

// How many copies a section's declarations may ask for at most: those that
// name an import, and those that name a remote target.
template <typename Flat> void countPartners(const Flat& flat, std::size_t& imports, std::size_t& exports) {
    for (const auto& entry : flat) {
        imports += entry.second.importName ? 1 : 0;
        exports += entry.second.remoteName ? 1 : 0;
    }
}

template <typename Groups>
void countGroupedPartners(const Groups& groups, std::size_t& imports, std::size_t& exports) {
    for (const auto& group : groups) {
        countPartners(group.second, imports, exports);
    }
}

void countSectionPartners(const LogicConfig::ConfigSection& from, std::size_t& imports, std::size_t& exports) {
    countPartners(from.variables, imports, exports);
    countPartners(from.remoteVariables, imports, exports);
    countPartners(from.importVariables, imports, exports);
    countGroupedPartners(from.variableGroups, imports, exports);
    countGroupedPartners(from.remoteVariableGroups, imports, exports);
    countGroupedPartners(from.importVariableGroups, imports, exports);
}

// Walks the maps in ascending key order, instance map first; a triplet
// without a local variable takes part in no copy.
void collectCopies(const VarTriplets& instanceTriplets, const VarTriplets& globalTriplets,
                   std::vector<std::pair<Variable*, Variable*>>& imports,
                   std::vector<std::pair<Variable*, Variable*>>& exports) {
    for (const VarTriplets* triplets : {&instanceTriplets, &globalTriplets}) {
        for (const auto& entry : *triplets) {
            const VarTriplet& triplet = entry.second;
            if (triplet.local == nullptr) {
                continue;
            }
            if (triplet.import != nullptr) {
                imports.emplace_back(triplet.import, triplet.local);
            }
            if (triplet.remote != nullptr) {
                exports.emplace_back(triplet.local, triplet.remote);
            }
        }
    }
}

// get() would build a Variant and destroy it again for every copy; set() takes
// the source's cached value, which get() returns a copy of, in place. A
// subclass may name the protected member, and a member pointer formed there
// reads it on any Variable.
struct CachedValue : Variable {
    static const Variant& of(const Variable& variable) { return variable.*(&CachedValue::value); }
};

__attribute__((noinline)) void copyEach(const std::vector<std::pair<Variable*, Variable*>>& copies) {
    for (const auto& copy : copies) {
        copy.second->set(CachedValue::of(*copy.first));
    }
}

// Most logics have no partners: an empty list costs a compare, not a call.
inline void copyAll(const std::vector<std::pair<Variable*, Variable*>>& copies) {
    if (__builtin_expect(!copies.empty(), 0)) {
        copyEach(copies);
    }
}

} // namespace

ControlLogicBase::ControlLogicBase(const LogicConfig::ConfigSection& section,
                                   const LogicConfig::InstanceDefinition& instance, IZoManager& manager,
                                   const LogicConfig::HeaderInfo& header)
    : section(section), instance(instance), header(header), manager(manager), firstCall(true) {
    // The copy lists are made at once at their final size: none is moved, or
    // leaves a freed block behind, as it grows.
    std::size_t imports = 0;
    std::size_t exports = 0;
    countSectionPartners(instance.section, imports, exports);
    countSectionPartners(section, imports, exports);
    importCopies.reserve(imports);
    exportCopies.reserve(exports);
    const boost::optional<std::string> instanceName(instance.name);
    for (const std::string& id : instance.section.alerts) {
        IAlertProxy* proxy = manager.getAlertProxy(id, header.logicName, instanceName);
        instanceAlerts[id] = proxy;
    }
    const boost::optional<std::string> noInstance;
    for (const std::string& id : section.alerts) {
        IAlertProxy* proxy = manager.getAlertProxy(id, header.logicName, noInstance);
        globalAlerts[id] = proxy;
    }
    addTriplets(instance.section, instanceVariables);
    addTriplets(section, globalVariables);
    collectCopies(instanceVariables, globalVariables, importCopies, exportCopies);
}

ControlLogicBase::~ControlLogicBase() {}

void ControlLogicBase::addTriplets(const LogicConfig::ConfigSection& fromSection,
                                   VarTriplets& triplets) const {
    bindFlat(manager, triplets, fromSection.variables, false);
    bindFlat(manager, triplets, fromSection.remoteVariables, false);
    bindFlat(manager, triplets, fromSection.importVariables, true);
    bindGrouped(manager, triplets, fromSection.variableGroups, false);
    bindGrouped(manager, triplets, fromSection.remoteVariableGroups, false);
    bindGrouped(manager, triplets, fromSection.importVariableGroups, true);
}

void ControlLogicBase::callLogic() {
    IVariableStore& store = manager.getVariableStore();
    store.lock();
    {
        CycleUnlockGuard guard(store);
        // Storage never asked for holds no copy: one test for both lists in the
        // common case of a logic without partners.
        if (__builtin_expect((reinterpret_cast<std::uintptr_t>(importCopies.data()) |
                              reinterpret_cast<std::uintptr_t>(exportCopies.data())) == 0,
                             1)) {
            onLogicCall(firstCall);
        } else {
            // Apart, so that the common case keeps nothing for it in registers.
            [this]() __attribute__((noinline)) {
                // The export list lies wherever the allocator put it; asked
                // for now, it arrives while the imports and the logic run.
                __builtin_prefetch(exportCopies.data());
                copyAll(importCopies);
                onLogicCall(firstCall);
                copyAll(exportCopies);
            }();
        }
        firstCall = false;
        guard.dismiss();
    }
    // Outside the guard's scope, so that the unlock is the cycle's tail call.
    store.unlock();
}

const ControlLogicBase::VarTriplets& ControlLogicBase::getInstanceVariables() const {
    return instanceVariables;
}

const ControlLogicBase::VarTriplets& ControlLogicBase::getGlobalVariables() const { return globalVariables; }

Variable* ControlLogicBase::getInstanceVariablePtr(const std::string& key) {
    const auto found = instanceVariables.find(key);
    return found == instanceVariables.end() ? nullptr : found->second.local;
}

Variable* ControlLogicBase::getGlobalVariablePtr(const std::string& key) {
    const auto found = globalVariables.find(key);
    return found == globalVariables.end() ? nullptr : found->second.local;
}

Variable& ControlLogicBase::getInstanceVariable(const std::string& key) {
    Variable* variable = getInstanceVariablePtr(key);
    if (variable == nullptr) {
        ZOBASE_THROW(VariableNotFoundException, "Unable to find instance variable with key = " + key +
                                                    " in logic " + header.logicName +
                                                    " (instance: " + instance.name + ")");
    }
    return *variable;
}

Variable& ControlLogicBase::getGlobalVariable(const std::string& key) {
    Variable* variable = getGlobalVariablePtr(key);
    if (variable == nullptr) {
        ZOBASE_THROW(VariableNotFoundException, "Unable to find global variable with key = " + key +
                                                    " in logic " + header.logicName +
                                                    " (instance: " + instance.name + ")");
    }
    return *variable;
}

Variable* ControlLogicBase::findVariable(const std::string& name) {
    return manager.getVariableStore().findVariable(name);
}

Variable& ControlLogicBase::getVariable(const std::string& name) {
    Variable* variable = findVariable(name);
    if (variable == nullptr) {
        ZOBASE_THROW(VariableNotFoundException, "Unable to find variable with name = " + name + " in logic " +
                                                    header.logicName + " (instance: " + instance.name + ")");
    }
    return *variable;
}

Variable* ControlLogicBase::getVariable(const std::string& key, bool global) {
    const LogicConfig::ConfigSection& from = global ? section : instance.section;
    return findDeclared(manager, from.variables, from.variableGroups, key);
}

Variable* ControlLogicBase::getRemoteVariable(const std::string& key, bool global) {
    const LogicConfig::ConfigSection& from = global ? section : instance.section;
    return findDeclared(manager, from.remoteVariables, from.remoteVariableGroups, key);
}

Variable* ControlLogicBase::getImportVariable(const std::string& key, bool global) {
    const LogicConfig::ConfigSection& from = global ? section : instance.section;
    return findDeclared(manager, from.importVariables, from.importVariableGroups, key);
}

void ControlLogicBase::log(LogLevel level, const std::string& text) {
    manager.log(level, header.logicName, instance, text);
}

} // namespace zologic
} // namespace zobase
