#ifndef TESTS_FAULT_INJECTION_PROBE_LOGIC_H
#define TESTS_FAULT_INJECTION_PROBE_LOGIC_H

#include <string>
#include <vector>

#include "zobase/src/Variable.h"
#include "zobase/src/Variant.h"
#include "zobase/src/zologic/ControlLogicBase.h"

namespace faulttest {

// What probe logics saw: the firstCall flag of every onLogicCall, per instance.
struct ProbeJournal {
    struct Call {
        std::string instance;
        bool firstCall;
    };
    std::vector<Call> calls;
    int alive = 0;
};

// A small logic that makes the host calls the mapper does not (log, a lookup
// by host-wide name inside the cycle) and records the firstCall it is given.
class ProbeLogic : public zobase::zologic::ControlLogicBase {
public:
    ProbeLogic(const zobase::zologic::LogicConfig::ConfigSection& section,
               const zobase::zologic::LogicConfig::InstanceDefinition& instance, zobase::IZoManager& manager,
               const zobase::zologic::LogicConfig::HeaderInfo& header, ProbeJournal& journal)
        : ControlLogicBase(section, instance, manager, header),
          journal(journal),
          input(getInstanceVariable("input.t.value")),
          output(getInstanceVariable("output.t.value")) {
        log(zobase::LL_INFO, "created");
        ++journal.alive;
    }
    ~ProbeLogic() override { --journal.alive; }

protected:
    void onLogicCall(bool firstCall) override {
        journal.calls.push_back(ProbeJournal::Call{instance.name, firstCall});
        log(zobase::LL_DEBUG, "cycle");
        getVariable(instance.name + "/input.t.err");
        output.set(zobase::Variant(static_cast<int>(input.getAsDigit()) + 1));
    }

private:
    ProbeJournal& journal;
    zobase::Variable& input;
    zobase::Variable& output;
};

} // namespace faulttest

#endif
