// The built libKorvane.so, opened with dlopen as a controller opens it, driven
// by the reference host in virtual time.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include "reference-host/VirtualClock.h"
#include "tests/support/IntVariable.h"
#include "tests/support/Versions.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/Exception.h"
#include "zobase/src/Variant.h"
#include "zobase/src/zologic/ILogicFactory.h"
#include "zobase/src/zologic/LogicConfig.h"
#include "zologics/Korvane/EntryPoints.h"
#include "zologics/Korvane/MapperContract.h"

using zobase::zologic::IControlLogic;
using zobase::zologic::ILogicFactory;
using zobase::zologic::LogicConfig;

namespace {

// Variables are named instance/key, so two instances can share one store and the tests can address
// "hall/input.t.value" directly.
LogicConfig::InstanceDefinition mapperInstance(const std::string& name,
                                               const std::map<std::string, std::string>& settings) {
    LogicConfig::InstanceDefinition instance;
    instance.name = name;
    // Each contract key gets a variable, because creation throws VariableNotFoundException when
    // one it needs is absent; a test below erases setting.t.smooth to show this.
    for (const char* key : korvane::mapper::KEYS) {
        instance.section.variables.emplace(
            key, LogicConfig::VariableDeclaration{testsupport::intVariable(name + "/" + key), boost::none,
                                                  boost::none, boost::none});
    }
    instance.section.kvSettings = settings;
    return instance;
}

// The config comes without instances; tests that create logics add their own. The logic name set
// here reappears in the message about a missing variable.
LogicConfig mapperConfig() {
    LogicConfig config;
    config.header.typeName = korvane::mapper::TYPE;
    config.header.logicName = "temperatures";
    // Another build of the plug-in's version: accepted.
    config.header.version = zobase::zologic::versionPrefix(KORVANE_VERSION).value() + ".7";
    return config;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size check has to come first: the subtraction is unsigned and would wrap for a text
    // shorter than the tail, and compare would then throw std::out_of_range.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's undefined functions at load, so one that cannot be found
        // fails here and not in the middle of a cycle. RTLD_LOCAL keeps its symbols from serving
        // libraries loaded later.
        handle = dlopen(KORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle) << dlerror();
        // dlsym matches the exact exported name, so both entry points need unmangled names. It
        // returns an untyped pointer, and the signatures must agree with these types because the
        // cast cannot check them.
        getVersion = reinterpret_cast<GetZobaseVersionFunction>(dlsym(handle, "getZobaseVersion"));
        getFactory = reinterpret_cast<GetLogicFactoryFunction>(dlsym(handle, "getLogicFactory"));
        ASSERT_NE(nullptr, getVersion);
        ASSERT_NE(nullptr, getFactory);
    }
    // Every object the library made is gone by now: test bodies own them.
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the handle may still be null.
        if (handle != nullptr) {
            EXPECT_EQ(0, dlclose(handle)) << dlerror();
        }
    }

    int intValue(const std::string& name) {
        testhost::RecordingVariable* variable = manager.store().find(name);
        // A mistyped name throws, which GoogleTest reports as a failure, where null would
        // otherwise be dereferenced. boost::get throws as well if the variable does not hold an
        // int.
        if (variable == nullptr) {
            throw std::logic_error("no variable " + name);
        }
        return boost::get<int>(variable->current());
    }
    void put(const std::string& name, int value) {
        testhost::RecordingVariable* variable = manager.store().find(name);
        if (variable == nullptr) {
            throw std::logic_error("no variable " + name);
        }
        variable->hostWrite(zobase::Variant(value));
    }

    void* handle = nullptr;
    GetZobaseVersionFunction getVersion = nullptr;
    GetLogicFactoryFunction getFactory = nullptr;
    // As a fixture member it is destroyed after TearDown has closed the library, so it must not be
    // the last owner of an object whose code lives there.
    testhost::Manager manager;
};

TEST_F(LoadedPlugin, ReportsVersionsAndHandsOutIndependentFactories) {
    // None of the expected numbers is -1, so a part that getVersion leaves unwritten shows up;
    // starting at 0 would hide a missing minor or patch.
    int major = -1;
    int minor = -1;
    int patch = -1;
    getVersion(major, minor, patch);
    EXPECT_EQ(1, major);
    EXPECT_EQ(0, minor);
    EXPECT_EQ(0, patch);

    boost::shared_ptr<ILogicFactory> first = getFactory();
    boost::shared_ptr<ILogicFactory> second = getFactory();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(KORVANE_VERSION, first->getVersion());

    LogicConfig config = mapperConfig();
    EXPECT_TRUE(first->isSupported(config));
    config.header.version = testsupport::versionWithOtherPrefix(KORVANE_VERSION);
    EXPECT_FALSE(first->isSupported(config));
    // Starting again from the accepted config leaves the type name as the only reason for the
    // refusal.
    config = mapperConfig();
    config.header.typeName = "KORVANE";
    EXPECT_FALSE(second->isSupported(config));
}

TEST_F(LoadedPlugin, RunsTwoMappersThroughTheFactory) {
    LogicConfig config = mapperConfig();
    config.instances.push_back(mapperInstance("hall", {}));
    config.instances.push_back(mapperInstance("lab", {{"smooth.delta", "2"}, {"smooth.period", "1"}}));

    boost::shared_ptr<ILogicFactory> factory = getFactory();
    std::vector<boost::shared_ptr<IControlLogic>> logics = factory->createLogicInstances(config, manager);
    ASSERT_EQ(2u, logics.size());
    // The logics outlive the factory that made them.
    factory.reset();

    // Smoothing is off for hall, so its first cycle publishes 215 - 5 = 210 at once.
    put("hall/input.t.value", 215);
    put("hall/setting.t.calib.value", -5);
    put("hall/input.t.err", 2);
    put("lab/setting.t.smooth", 1);
    put("lab/input.t.value", 50);
    put("lab/setting.t.err.mode", 7);

    for (const auto& logic : logics) {
        logic->callLogic();
    }
    EXPECT_EQ(210, intValue("hall/output.t.value"));
    EXPECT_EQ(2, intValue("hall/output.t.err"));
    EXPECT_EQ(0, intValue("lab/output.t.value")) << "no smoothing step before the period";
    EXPECT_EQ(8, intValue("lab/output.t.err"));

    // Only the host's virtual time moves; steps show that the library reads it.
    const int expected[] = {50, 52, 54};
    // Each round passes 1001 ms, just over lab's period of 1000 ms. The first step is flagged and
    // jumps to 50; with the input then at 60, the next two add the delta of 2, giving 52 and 54.
    // The second call in a round finds no time passed and must leave the output alone.
    for (int i = 0; i < 3; ++i) {
        refhost::virtualclock::advanceMs(1001);
        logics[1]->callLogic();
        EXPECT_EQ(expected[i], intValue("lab/output.t.value"));
        put("lab/input.t.value", 60);
        logics[1]->callLogic();
        EXPECT_EQ(expected[i], intValue("lab/output.t.value")) << "within the period";
    }
    EXPECT_FALSE(manager.store().isLocked());
}

TEST_F(LoadedPlugin, LibraryExceptionsReachTheHostAsFrameworkErrors) {
    boost::shared_ptr<ILogicFactory> factory = getFactory();
    {
        LogicConfig config = mapperConfig();
        config.instances.push_back(mapperInstance("hall", {}));
        // The hall instance is valid; lab's delta alone must make the whole call throw, so the
        // caller gets no logics at all.
        config.instances.push_back(mapperInstance("lab", {{"smooth.delta", "2.5"}}));
        try {
            factory->createLogicInstances(config, manager);
            ADD_FAILURE() << "no exception";
        } catch (const zobase::Exception& error) {
            const std::string message = error.what();
            // The message opens with a bracketed prefix, which is why the text itself is compared
            // only at the tail.
            EXPECT_EQ('[', message.front()) << message;
            EXPECT_TRUE(endsWith(message, "KVSetting \"smooth.delta\" is not an integer")) << message;
        }
    }
    {
        LogicConfig config = mapperConfig();
        config.instances.push_back(mapperInstance("hall", {}));
        config.instances.back().section.variables.erase("setting.t.smooth");
        try {
            factory->createLogicInstances(config, manager);
            ADD_FAILURE() << "no exception";
        } catch (const zobase::VariableNotFoundException& error) {
            EXPECT_TRUE(endsWith(error.what(),
                                 "Unable to find instance variable with key = "
                                 "setting.t.smooth in logic temperatures "
                                 "(instance: hall)"))
                << error.what();
        }
    }
    {
        LogicConfig config = mapperConfig();
        config.instances.push_back(mapperInstance("hall", {}));
        // The same factory and manager went through the two failed calls above, so those must have
        // left both usable.
        std::vector<boost::shared_ptr<IControlLogic>> logics = factory->createLogicInstances(config, manager);
        ASSERT_EQ(1u, logics.size());
        testhost::RecordingVariable& input = *manager.store().find("hall/input.t.value");
        // The string replaces the integer that the mapper reads, so the cycle throws at that read
        // and its message reports both the held and the requested type.
        input.hostWrite(zobase::Variant(std::string("warm")));
        try {
            logics.front()->callLogic();
            ADD_FAILURE() << "no exception";
        } catch (const zobase::Exception& error) {
            EXPECT_TRUE(endsWith(error.what(),
                                 "Variable is initialized by zo-type id 4 but "
                                 "called get operation with 0 type"))
                << error.what();
        }
        EXPECT_FALSE(manager.store().isLocked()) << "the cycle released the lock on its way out";
    }
}

} // namespace
