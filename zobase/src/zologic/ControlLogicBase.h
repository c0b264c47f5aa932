#ifndef ZOBASE_ZOLOGIC_CONTROL_LOGIC_BASE_H
#define ZOBASE_ZOLOGIC_CONTROL_LOGIC_BASE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "zobase/src/zologic/IAlertProxy.h"
#include "zobase/src/zologic/IControlLogic.h"
#include "zobase/src/zologic/IZoManager.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace zobase {

class Variable;

namespace zologic {

// Binds the configured variables and alerts once, then runs each host cycle:
// lock, import copies, onLogicCall, export copies, unlock.
class ControlLogicBase : public IControlLogic {
public:
    struct VarTriplet {
        Variable* local = nullptr;
        Variable* import = nullptr;
        Variable* remote = nullptr;
        boost::optional<std::string> group;
        boost::optional<std::string> extraName;
    };
    typedef std::map<std::string, VarTriplet> VarTriplets;
    typedef std::map<std::string, IAlertProxy*> Alerts;

    // Note the argument order: manager before header.
    ControlLogicBase(const LogicConfig::ConfigSection& section,
                     const LogicConfig::InstanceDefinition& instance, IZoManager& manager,
                     const LogicConfig::HeaderInfo& header);
    ~ControlLogicBase() override;

    void callLogic() override;

    const VarTriplets& getInstanceVariables() const;
    const VarTriplets& getGlobalVariables() const;
    Variable* getInstanceVariablePtr(const std::string& key);
    Variable* getGlobalVariablePtr(const std::string& key);
    Variable& getInstanceVariable(const std::string& key);
    Variable& getGlobalVariable(const std::string& key);
    Variable* findVariable(const std::string& name);
    Variable& getVariable(const std::string& name);
    Variable* getVariable(const std::string& key, bool global);
    Variable* getRemoteVariable(const std::string& key, bool global);
    Variable* getImportVariable(const std::string& key, bool global);

    void log(LogLevel level, const std::string& text);

    void scheduleInstanceAlert(const std::string& id);
    void scheduleGlobalAlert(const std::string& id);
    void cancelInstanceAlert(const std::string& id);
    void cancelGlobalAlert(const std::string& id);
    void scheduleAlert(const std::string& id);
    void cancelAlert(const std::string& id);

protected:
    virtual void onLogicCall(bool firstCall) = 0;

    // Fills a map of the caller's from one section; the base's own two maps
    // are filled once, by the constructor.
    void addTriplets(const LogicConfig::ConfigSection& fromSection, VarTriplets& triplets) const;

    const LogicConfig::ConfigSection& section;
    const LogicConfig::InstanceDefinition& instance;
    const LogicConfig::HeaderInfo& header;
    IZoManager& manager;
    bool firstCall;
    Alerts globalAlerts;
    Alerts instanceAlerts;

private:
    // Private, and read through getInstanceVariables and getGlobalVariables,
    // so that they stay what the copy lists below were collected from.
    VarTriplets instanceVariables;
    VarTriplets globalVariables;
    // (from, to) pairs in the order of the cycle's walk over the triplet maps,
    // collected once so that a cycle does not walk the maps.
    typedef std::vector<std::pair<Variable*, Variable*>> Copies;
    Copies importCopies;
    Copies exportCopies;
};

} // namespace zologic
} // namespace zobase

#endif
