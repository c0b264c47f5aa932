// A plug-in that misbehaves on request, for the runner's fault tests: it
// hands out the real plug-in's factory wrapped, and the configuration's
// header description says what goes wrong ("rogue: hang in cycle 3", ...).
// KORVANE_ROGUE_FACTORY=throw makes getLogicFactory itself throw; a logic
// that hangs leaves a file "hung-<pid>" in $KORVANE_ROGUE_DIR first, and one
// asked to wait for "go" waits (a minute at most) for that file there.
#include <dlfcn.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include "zologics/Korvane/EntryPoints.h"

namespace {

using zobase::zologic::IControlLogic;
using zobase::zologic::ILogicFactory;
using zobase::zologic::LogicConfig;

// Not a std::exception: a host must survive it all the same.
struct Oddity {
    // Tells the throwing places apart: 0 is getLogicFactory, 1 isSupported, 2 createLogicInstances
    // and 3 callLogic.
    int code;
};

std::string rogueFile(const std::string& name) {
    const char* dir = std::getenv("KORVANE_ROGUE_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

// Never returns. The mark is written before blocking, so whoever sees it knows that this process
// has reached its hang; the loop is needed because pause comes back after each handled signal.
void hang() {
    std::FILE* mark = std::fopen(rogueFile("hung-" + std::to_string(::getpid())).c_str(), "w");
    if (mark != nullptr) {
        std::fclose(mark);
    }
    for (;;) {
        ::pause();
    }
}

void waitForGo() {
    struct stat info;
    // 6000 rounds of 10 ms make the minute; after it the cycle goes on as if the file had come.
    for (int i = 0; i < 6000 && ::stat(rogueFile("go").c_str(), &info) != 0; ++i) {
        ::usleep(10000);
    }
}

bool asks(const LogicConfig& config, const std::string& fault) {
    // A plain substring search, so the fault may stand anywhere in the description as long as
    // "rogue: " comes directly before it.
    return config.header.description.find("rogue: " + fault) != std::string::npos;
}

class RogueLogic : public IControlLogic {
public:
    // The faults are looked up once, here. The instance and the manager are kept as references, so
    // the configuration and the manager must outlive the logic.
    RogueLogic(boost::shared_ptr<IControlLogic> real, const LogicConfig& config,
               const LogicConfig::InstanceDefinition& instance, zobase::IZoManager& manager)
        : real(std::move(real)),
          instance(instance),
          manager(manager),
          logicName(config.header.logicName),
          hangs(asks(config, "hang in cycle 3")),
          waits(asks(config, "wait for go in cycle 3")),
          throws(asks(config, "throw in cycle 3")),
          logs(asks(config, "log every cycle")) {}

    void callLogic() override {
        // The real cycle runs first, so the outputs of cycle 3 are already computed when a fault
        // strikes.
        real->callLogic();
        // Counts from 1: with a period of 1 s and a first cycle at 0 s, cycle 3 is the one at 2 s.
        ++cycles;
        if (cycles == 3 && hangs) {
            hang();
        }
        if (cycles == 3 && waits) {
            waitForGo();
        }
        if (cycles == 3 && throws) {
            throw Oddity{3};
        }
        if (logs) {
            // Logging under the real logic's name and instance makes the line look like the
            // mapper's own, as in "mapper-demo/room1: cycle 1".
            manager.log(zobase::LL_INFO, logicName, instance, "cycle " + std::to_string(cycles));
        }
    }

private:
    boost::shared_ptr<IControlLogic> real;
    const LogicConfig::InstanceDefinition& instance;
    zobase::IZoManager& manager;
    std::string logicName;
    bool hangs, waits, throws, logs;
    long long cycles = 0;
};

class RogueFactory : public ILogicFactory {
public:
    explicit RogueFactory(boost::shared_ptr<ILogicFactory> real) : real(std::move(real)) {}

    bool isSupported(const LogicConfig& config) const override {
        if (asks(config, "throw in isSupported")) {
            throw Oddity{1};
        }
        return real->isSupported(config);
    }

    std::vector<boost::shared_ptr<IControlLogic>> createLogicInstances(
        const LogicConfig& config, zobase::IZoManager& manager) const override {
        if (asks(config, "throw in createLogicInstances")) {
            throw Oddity{2};
        }
        std::vector<boost::shared_ptr<IControlLogic>> logics = real->createLogicInstances(config, manager);
        // Pairs logics[i] with config.instances[i], which relies on the real factory returning one
        // logic per instance in the configuration's order.
        for (std::size_t i = 0; i < logics.size(); ++i) {
            logics[i] = boost::make_shared<RogueLogic>(logics[i], config, config.instances[i], manager);
        }
        return logics;
    }

    std::string getVersion() const override { return real->getVersion(); }

private:
    boost::shared_ptr<ILogicFactory> real;
};

} // namespace

extern "C" {

// Exported with C linkage, like getLogicFactory, so that a host can look it up by its plain name.
void getZobaseVersion(int& major, int& minor, int& patch) {
    major = 1;
    minor = 0;
    patch = 0;
}

boost::shared_ptr<ILogicFactory> getLogicFactory() {
    const char* factoryFault = std::getenv("KORVANE_ROGUE_FACTORY");
    if (factoryFault != nullptr && std::string(factoryFault) == "throw") {
        throw Oddity{0};
    }
    // Both libraries export getLogicFactory. RTLD_LOCAL keeps the real one's symbols out of the
    // global scope, and the lookup below goes through this handle to reach the real function
    // instead of this one. The handle stays open because the wrapped factory and its logics run
    // code from that library.
    void* handle = ::dlopen(KORVANE_REAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw std::runtime_error(std::string("rogue plug-in: ") + ::dlerror());
    }
    auto realFactory = reinterpret_cast<GetLogicFactoryFunction>(::dlsym(handle, "getLogicFactory"));
    return boost::make_shared<RogueFactory>(realFactory());
}

} // extern "C"
