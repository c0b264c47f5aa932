/*
 * Checks how a factory judges a configuration and how it turns the instances into logics.
 * Acceptance is tested through a table of headers; creation is tested with creators that record or
 * compare what the factory hands them. Most creators return a logic that does nothing, as the
 * factory does not need a working one. The last test uses real mapper logics from MapperHost,
 * because it needs a constructor that fails halfway through a list.
 */
#include <string>
#include <vector>

#include <boost/function/function_base.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "MapperHost.h"
#include "zobase/src/Exception.h"
#include "zobase/src/zologic/LogicFactory.h"

using zobase::zologic::IControlLogic;
using zobase::zologic::LogicConfig;
using zobase::zologic::LogicCreator;
using zobase::zologic::LogicFactory;

namespace {

// Gives the factory something to return; its cycle is empty because these tests look at creation
// alone.
class NullLogic : public IControlLogic {
public:
    void callLogic() override {}
};

// Has the parameter list of a LogicCreator, so its address can be passed where the factory expects
// one.
boost::shared_ptr<IControlLogic> makeNullLogic(const LogicConfig::ConfigSection&,
                                               const LogicConfig::InstanceDefinition&,
                                               const LogicConfig::HeaderInfo&, zobase::IZoManager&) {
    return boost::make_shared<NullLogic>();
}

// Fills the header and leaves the instances empty, so a test has to add some before the factory
// creates anything.
LogicConfig configOf(const std::string& typeName, const boost::optional<std::string>& qualifier,
                     const std::string& version) {
    LogicConfig config;
    config.header.typeName = typeName;
    config.header.qualifier = qualifier;
    config.header.version = version;
    return config;
}

TEST(LogicFactory, AcceptanceTable) {
    const boost::optional<std::string> none;
    // An optional holding an empty text differs from one holding nothing. A factory that wants no
    // qualifier refuses the empty one too, and a factory that wants one does not accept it as
    // given.
    const boost::optional<std::string> empty = std::string();
    const boost::optional<std::string> named = std::string("north");
    struct Case {
        const char* name;
        const char* factoryVersion;
        bool requiresQualifier;
        const char* typeName;
        boost::optional<std::string> qualifier;
        const char* version;
        bool accepted;
    };
    const Case cases[] = {
        {"same version", "0.3.13.1413", false, "Korvane", none, "0.3.13.1413", true},
        {"other build", "0.3.13.1413", false, "Korvane", none, "0.3.13.0", true},
        {"empty build", "0.3.13.1413", false, "Korvane", none, "0.3.13.", true},
        {"no build", "0.3.13.1413", false, "Korvane", none, "0.3.13", false},
        {"other minor", "0.3.13.1413", false, "Korvane", none, "0.3.14.1413", false},
        {"one component more", "0.3.13.1413", false, "Korvane", none, "0.3.13.1413.2", false},
        {"no dot", "0.3.13.1413", false, "Korvane", none, "0313", false},
        {"empty version", "0.3.13.1413", false, "Korvane", none, "", false},
        {"type in other case", "0.3.13.1413", false, "korvane", none, "0.3.13.1413", false},
        {"type with suffix", "0.3.13.1413", false, "Korvane2", none, "0.3.13.1413", false},
        {"empty type", "0.3.13.1413", false, "", none, "0.3.13.1413", false},
        {"qualifier not wanted", "0.3.13.1413", false, "Korvane", named, "0.3.13.1413", false},
        {"empty qualifier not wanted", "0.3.13.1413", false, "Korvane", empty, "0.3.13.1413", false},
        {"qualifier wanted, absent", "0.3.13.1413", true, "Korvane", none, "0.3.13.1413", false},
        {"qualifier wanted, empty", "0.3.13.1413", true, "Korvane", empty, "0.3.13.1413", false},
        {"qualifier wanted, given", "0.3.13.1413", true, "Korvane", named, "0.3.13.1413", true},
        {"factory without dot", "0313", false, "Korvane", none, "0313", false},
        {"factory without dot, dotted config", "0313", false, "Korvane", none, "0313.1", false},
        {"empty factory version", "", false, "Korvane", none, ".", false},
        {"factory with empty prefix", ".7", false, "Korvane", none, ".9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new factory for each row, since its version and its demand for a qualifier are fixed
        // at construction.
        const LogicFactory factory("Korvane", c.factoryVersion, &makeNullLogic, c.requiresQualifier);
        EXPECT_EQ(c.accepted, factory.isSupported(configOf(c.typeName, c.qualifier, c.version)));
    }
}

// The build part is left out when versions are compared, but getVersion still has to return it.
TEST(LogicFactory, VersionIsTheFullText) {
    const LogicFactory factory("Korvane", "0.3.13.1413", &makeNullLogic);
    EXPECT_EQ("0.3.13.1413", factory.getVersion());
}

// The header's type and its version "9" would both be refused by isSupported, yet five logics are
// created. A caller that cares must ask isSupported first.
TEST(LogicFactory, CreatesOneLogicPerInstanceInOrderWithoutConsultingIsSupported) {
    std::vector<std::string> seen;
    // The vector is captured by reference, so the names recorded inside the factory's copy of the
    // creator reach the test.
    const LogicCreator recording = [&seen](const LogicConfig::ConfigSection&,
                                           const LogicConfig::InstanceDefinition& instance,
                                           const LogicConfig::HeaderInfo&, zobase::IZoManager&) {
        seen.push_back(instance.name);
        return boost::make_shared<NullLogic>();
    };
    const LogicFactory factory("Korvane", "0.3.13.1413", recording);
    LogicConfig config = configOf("SomethingElse", boost::none, "9");
    // The names are out of alphabetical order, so sorting them would show in the recorded
    // sequence.
    for (const char* name : {"a", "c", "b", "e", "d"}) {
        LogicConfig::InstanceDefinition instance;
        instance.name = name;
        config.instances.push_back(instance);
    }
    testhost::Manager manager;
    const std::vector<boost::shared_ptr<IControlLogic>> logics =
        factory.createLogicInstances(config, manager);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "b", "e", "d"}), seen);
    ASSERT_EQ(5u, logics.size());
    // Five single push_backs into a vector that doubles its room would end at a capacity of 8.
    EXPECT_EQ(5u, logics.capacity()) << "room for all instances is reserved at once";
    for (const auto& logic : logics) {
        EXPECT_TRUE(logic);
    }

    // No instances is a valid configuration and gives an empty result, not an error.
    config.instances.clear();
    EXPECT_TRUE(factory.createLogicInstances(config, manager).empty());
}

// Compares addresses, not contents: the creator must receive the caller's own section, instance,
// header and manager, so a copy made on the way would fail even if equal.
TEST(LogicFactory, CreatorGetsHeaderBeforeManager) {
    testhost::Manager manager;
    LogicConfig config = configOf("Korvane", boost::none, "0.3.13.1413");
    // Sized before the call, because growing the vector later could move the instance whose
    // address is compared.
    config.instances.resize(1);
    const LogicCreator checking =
        [&](const LogicConfig::ConfigSection& section, const LogicConfig::InstanceDefinition& instance,
            const LogicConfig::HeaderInfo& header, zobase::IZoManager& passedManager) {
            EXPECT_EQ(&config.section, &section);
            EXPECT_EQ(&config.instances.front(), &instance);
            EXPECT_EQ(&config.header, &header);
            EXPECT_EQ(&manager, &passedManager);
            return boost::make_shared<NullLogic>();
        };
    const LogicFactory factory("Korvane", "0.3.13.1413", checking);
    // The count shows that the creator ran; without a call, the expectations inside it would not
    // be evaluated.
    EXPECT_EQ(1u, factory.createLogicInstances(config, manager).size());
}

// A factory can be built around an empty creator. The exception comes with the first call of it,
// so a configuration without instances still succeeds.
TEST(LogicFactory, EmptyCreatorThrowsBadFunctionCall) {
    const LogicFactory factory("Korvane", "0.3.13.1413", LogicCreator());
    testhost::Manager manager;
    LogicConfig config = configOf("Korvane", boost::none, "0.3.13.1413");
    EXPECT_TRUE(factory.createLogicInstances(config, manager).empty());
    config.instances.resize(2);
    try {
        factory.createLogicInstances(config, manager);
        ADD_FAILURE() << "no exception";
    } catch (const boost::bad_function_call& error) {
        EXPECT_STREQ("call to empty boost::function", error.what());
    }
    // createLogic takes the manager before the header, the reverse of the creator's own parameter
    // order.
    EXPECT_THROW(factory.createLogic(config.section, config.instances.front(), manager, config.header),
                 boost::bad_function_call);
}

// Five mapper instances, the third lacking a variable: the call fails and
// every logic it had made is gone.
TEST(LogicFactory, CreationIsAllOrNone) {
    mappertest::MapperHost host;
    LogicConfig config = host.config;
    // Copied before the erase below, so the intact instance can be put back for the second half.
    const LogicConfig::InstanceDefinition complete = config.instances.front();
    config.instances.clear();
    for (const char* name : {"room1", "room2", "room3", "room4", "room5"}) {
        // The five instances share the variables of the one host instance and differ in name only;
        // the name is what identifies the failing one in the message.
        config.instances.push_back(complete);
        config.instances.back().name = name;
    }
    // Index 2 is room3, so two logics are complete when the failure comes and two instances are
    // still waiting.
    config.instances[2].section.variables.erase("input.t.value");

    // Weak pointers observe the logics without keeping them alive; shared ones would hide whether
    // the factory released them.
    std::vector<boost::weak_ptr<IControlLogic>> made;
    const LogicCreator creator = [&made](const LogicConfig::ConfigSection& section,
                                         const LogicConfig::InstanceDefinition& instance,
                                         const LogicConfig::HeaderInfo& header, zobase::IZoManager& manager) {
        boost::shared_ptr<IControlLogic> logic =
            boost::make_shared<korvane::Logic>(section, instance, manager, header);
        // Recorded after construction has succeeded, so an instance whose constructor throws
        // leaves no entry.
        made.push_back(logic);
        return logic;
    };
    const LogicFactory factory(korvane::Logic::TYPE, korvane::Logic::VERSION, creator);
    try {
        factory.createLogicInstances(config, host.manager);
        ADD_FAILURE() << "no exception";
    } catch (const zobase::VariableNotFoundException& error) {
        // The message names the logic and the instance, which is how a user finds the faulty one
        // among five.
        EXPECT_TRUE(mappertest::messageEndsWith(
            error,
            "Unable to find instance variable with key = input.t.value in logic mapper "
            "(instance: room3)"));
    }
    ASSERT_EQ(2u, made.size()) << "the creator ran for the first two only";
    for (const auto& logic : made) {
        EXPECT_TRUE(logic.expired());
    }

    // The same configuration without the fault yields all five, alive.
    config.instances[2] = complete;
    // The two expired entries of the failed call must go, or the last loop would report them as
    // dead.
    made.clear();
    const std::vector<boost::shared_ptr<IControlLogic>> logics =
        factory.createLogicInstances(config, host.manager);
    EXPECT_EQ(5u, logics.size());
    // The returned vector holds the shared pointers and is still in scope here, which is why none
    // may have expired.
    for (const auto& logic : made) {
        EXPECT_FALSE(logic.expired());
    }
}

} // namespace
