// The smallest host there is: loads the installed plug-in with dlopen, checks
// the framework version, creates one mapper and drives a few cycles.
#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/Variable.h"
#include "zobase/src/VariableInfo.h"
#include "zobase/src/zologic/IZoManager.h"
#include "zologics/Korvane/EntryPoints.h"
#include "zologics/Korvane/MapperContract.h"

using namespace zobase;
using zobase::zologic::LogicConfig;

namespace {

// Keeps one variable in memory for the plug-in. Both setters replace the stored value at once:
// setValue comes from the framework's interface, while hostSet is the host's own way in. The
// status is reported as changed on each query, whether or not a value was written.
class HostVariable : public Variable {
public:
    // The value needs a starting content before the first read: the description's default if it
    // has one, otherwise whatever getVariantFromString yields for the type without a text.
    explicit HostVariable(const VariableInfo& description) : Variable(0) {
        info = description;
        value = description.defaultValue ? *description.defaultValue
                                         : getVariantFromString(description.type, boost::none);
    }
    VariableState getStatus() const override { return VS_CHANGED; }
    void setStatus(VariableState) override {}
    void setSource(VariableValueSource newSource) override { source = newSource; }
    void setValue(const Variant& newValue, bool) override { value = newValue; }
    void hostSet(const Variant& newValue) { value = newValue; }
};

class Store : public IVariableStore {
public:
    // Registering a name twice returns the first variable and ignores the second description, so
    // its value survives. The store keeps ownership; the returned pointer stays valid as the map
    // grows, because the variable lives on the heap behind its slot.
    Variable* registerVariable(const VariableInfo& info) override {
        std::unique_ptr<HostVariable>& slot = variables[info.name];
        if (!slot) {
            slot.reset(new HostVariable(info));
        }
        return slot.get();
    }
    Variable* findVariable(const std::string& name) override {
        auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.get();
    }
    // Locking can be empty here because main runs the cycles and touches the values from a single
    // thread.
    void lock() override {}
    void unlock() override {}
    // Throws std::out_of_range for a name that nobody registered, unlike findVariable, which
    // returns null.
    HostVariable& at(const std::string& name) { return *variables.at(name); }

private:
    std::map<std::string, std::unique_ptr<HostVariable>> variables;
};

class Manager : public IZoManager {
public:
    IAlertProxy* getAlertProxy(const std::string&, const std::string&,
                               const boost::optional<std::string>&) override {
        return nullptr;
    }
    IVariableStore& getVariableStore() override { return store; }
    void log(LogLevel, const std::string&, const LogicConfig::InstanceDefinition&,
             const std::string&) override {}
    Store store;
};

// Returns 1 so that main can report and leave with a failing exit code in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "host check: %s\n", message.c_str());
    return 1;
}

} // namespace

int main() {
    // RTLD_NOW resolves the plug-in's undefined symbols during loading, so a missing one fails
    // here and not in the middle of a cycle. RTLD_LOCAL keeps its symbols out of the lookup for
    // libraries loaded later.
    void* library = dlopen(KORVANE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return fail(std::string("dlopen failed: ") + dlerror());
    }
    // dlsym yields an untyped address, and the cast is not checked by the compiler: the function
    // types must match what the plug-in exports. A missing name gives null, tested below before
    // either is called.
    auto getVersion = reinterpret_cast<GetZobaseVersionFunction>(dlsym(library, "getZobaseVersion"));
    auto getFactory = reinterpret_cast<GetLogicFactoryFunction>(dlsym(library, "getLogicFactory"));
    if (getVersion == nullptr || getFactory == nullptr) {
        return fail("entry points missing");
    }
    // Starting at -1 makes a call that leaves a number unset fail the comparison below.
    int major = -1, minor = -1, patch = -1;
    getVersion(major, minor, patch);
    if (major != 1 || minor != 0 || patch != 0) {
        return fail("unexpected zobase version " + std::to_string(major) + "." + std::to_string(minor) + "." +
                    std::to_string(patch));
    }

    LogicConfig config;
    config.header.typeName = korvane::mapper::TYPE;
    config.header.logicName = "host-check";
    // Taking the version from the factory itself keeps the version part of isSupported satisfied,
    // whichever build is installed.
    config.header.version = getFactory()->getVersion();
    LogicConfig::InstanceDefinition instance;
    instance.name = "room";
    namespace mapper = korvane::mapper;
    // Both modes and smoothing are 0, so the output follows input plus calibration without delay.
    // The first cycle starts from 200 - 5 = 195, a result distinct from the 226 expected later.
    const char* const defaults[][2] = {{mapper::OUTPUT_VALUE, "0"},  {mapper::OUTPUT_ERROR, "0"},
                                       {mapper::CALIBRATION, "-5"},  {mapper::MANUAL_VALUE, "0"},
                                       {mapper::MANUAL_ERROR, "0"},  {mapper::VALUE_MODE, "0"},
                                       {mapper::ERROR_MODE, "0"},    {mapper::SMOOTHING, "0"},
                                       {mapper::INPUT_VALUE, "200"}, {mapper::INPUT_ERROR, "0"}};
    for (const auto& entry : defaults) {
        // The section is keyed by the bare key, while the declared variable carries the "room."
        // prefix; the store is later searched by the prefixed name.
        LogicConfig::VariableDeclaration declaration{
            makeVariableInfo(std::string("room.") + entry[0], "T_INT", true, true, false, false,
                             std::string(entry[1]), boost::none, boost::none, "", false, 0),
            boost::none, boost::none, boost::none};
        instance.section.variables.emplace(entry[0], declaration);
    }
    config.instances.push_back(instance);

    // Declared before the logics, the manager is destroyed after them, so its store outlives the
    // logics that work on it.
    Manager manager;
    auto factory = getFactory();
    if (!factory->isSupported(config)) {
        return fail("the factory refuses a plain Korvane configuration");
    }
    auto logics = factory->createLogicInstances(config, manager);
    if (logics.size() != 1) {
        return fail("expected one logic");
    }
    logics[0]->callLogic();
    // The host registers nothing itself, so at() finds this name only if creating or running the
    // logic has registered it. The new input must reach the second cycle: an output still at 195
    // would fail the check.
    manager.store.at(std::string("room.") + mapper::INPUT_VALUE).hostSet(Variant(231));
    logics[0]->callLogic();
    long long output = manager.store.at(std::string("room.") + mapper::OUTPUT_VALUE).getAsDigit();
    if (output != 226) {
        return fail("output is " + std::to_string(output) + ", expected 231 - 5 = 226");
    }
    std::printf("host check: zobase %d.%d.%d, Korvane %s, output %lld\n", major, minor, patch,
                factory->getVersion().c_str(), output);
    return 0;
}
