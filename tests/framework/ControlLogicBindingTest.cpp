// How ControlLogicBase binds declared variables at construction, and its
// lookups by key, by host-wide name and in the declarations.
#include <memory>

#include <gtest/gtest.h>

#include "FrameworkSupport.h"
#include "RecordingHost.h"
#include "zobase/src/Exception.h"

namespace fwtest {
namespace {

using zobase::Variable;

// Each test fills config first and then builds, because the constructor does the binding.
// recording wraps host and so is declared after it, and logic comes last so that it is destroyed
// before both.
class BindingTest : public ::testing::Test {
protected:
    BindingTest() : config(emptyConfig()), recording(host) {}

    // Variables a VariableReference or partner name can point at.
    void existing(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            host.store().add(describe(name));
        }
    }
    // The new logic is constructed before reset drops the old one; if the constructor throws, the
    // member keeps its former value.
    TestLogic& build() {
        logic.reset(new TestLogic(config, host));
        return *logic;
    }
    TestLogic& buildRecorded() {
        logic.reset(new TestLogic(config, recording));
        return *logic;
    }
    // Asks the host's own store, so a check made through it adds nothing to recording.calls. The
    // result is null for a name the store does not have.
    Variable* hostVariable(const std::string& name) { return host.store().find(name); }

    LogicConfig config;
    testhost::Manager host;
    RecordingManager recording;
    std::unique_ptr<TestLogic> logic;
};

// Within a section the passes run over variables, remoteVariables, importVariables,
// variableGroups, remoteVariableGroups and importVariableGroups, and within a map by key. The
// config is filled in reverse, so the expected order cannot come from insertion. The instance
// section goes before the global one, and the alerts of both go before variables.
TEST_F(BindingTest, HostCallsFollowTheSixPassesInOrder) {
    existing({"in.a", "out.a", "v.c", "in.c", "out.e"});
    LogicConfig::ConfigSection& own = instanceSection(config);
    own.alerts = {"a2", "a1"};
    config.section.alerts = {"g1"};
    put(own.importVariableGroups["g"], "f", refer("missing", std::string("in.c")));
    put(own.remoteVariableGroups["g"], "e", declare("v.e", {}, std::string("out.e")));
    put(own.variableGroups["g1"], "d", declare("v.d"));
    put(own.importVariables, "c", refer("v.c", std::string("in.c")));
    put(own.remoteVariables, "b", declare("v.b", {}, std::string("unknown.out")));
    put(own.variables, "a2", declare("v.a2"));
    put(own.variables, "a1", declare("v.a1", std::string("in.a"), std::string("out.a")));
    put(config.section.variables, "x", declare("v.x"));

    // Filling the store may already have counted as host calls, so the comparison uses a
    // difference.
    const unsigned long before = host.faults().calls();
    buildRecorded();

    // The variable itself is handled first, then its import partner, then its remote one, with the
    // store fetched anew for each step. Here that is 3 alert requests and 13 pairs of store fetch
    // and operation, 29 calls.
    const std::vector<std::string> expected = {
        "alert a1 mapper1 room1", "alert a2 mapper1 room1", "alert g1 mapper1 -", "store", "register v.a1",
        "store", "find in.a", "store", "find out.a", "store", "register v.a2", "store", "register v.b",
        "store", "find unknown.out", "store", "find v.c", "store", "find in.c", "store", "register v.d",
        "store", "register v.e", "store", "find out.e",
        // a reference to a missing variable: no partner lookups
        "store", "find missing", "store", "register v.x"};
    EXPECT_EQ(recording.calls, expected);
    // The reference host saw the same calls (the store's lookups go through it too).
    EXPECT_EQ(host.faults().calls() - before, expected.size());
}

// Row by row the key k is declared in one more map and the logic is rebuilt. With last = 3, k is
// in variables, remoteVariables, importVariables and the groups a and b; the triplet must hold
// v.variableGroups, group b and extra name x4, with no partners, although earlier declarations
// named in and out.
TEST_F(BindingTest, LaterPassReplacesTheWholeTriplet) {
    // Passes in their fixed order; each row adds the key to one more map, so the
    // last map that holds it must be the one bound.
    struct Pass {
        const char* name;
        std::function<void(LogicConfig::ConfigSection&, const std::string&)> add;
        // The group expected in the triplet, or null for the three flat maps.
        const char* group;
    };
    const std::vector<Pass> passes = {
        {"variables",
         [](LogicConfig::ConfigSection& s, const std::string& n) {
             put(s.variables, "k", declare(n, std::string("in"), {}, std::string("x1")));
         },
         nullptr},
        {"remoteVariables",
         [](LogicConfig::ConfigSection& s, const std::string& n) {
             put(s.remoteVariables, "k", declare(n, {}, std::string("out")));
         },
         nullptr},
        {"importVariables",
         [](LogicConfig::ConfigSection& s, const std::string& n) {
             put(s.importVariables, "k", refer(n, std::string("in")));
         },
         nullptr},
        {"variableGroups",
         [](LogicConfig::ConfigSection& s, const std::string& n) {
             // Groups are bound in name order, so b overwrites a. Declaration lookups go the other
             // way and answer with the smallest group name.
             put(s.variableGroups["b"], "k", declare(n, {}, {}, std::string("x4")));
             put(s.variableGroups["a"], "k", declare("v.smaller.group"));
         },
         "b"},
        {"remoteVariableGroups",
         [](LogicConfig::ConfigSection& s, const std::string& n) {
             put(s.remoteVariableGroups["r"], "k", declare(n, {}, std::string("out")));
         },
         "r"},
        {"importVariableGroups",
         [](LogicConfig::ConfigSection& s, const std::string& n) {
             put(s.importVariableGroups["i"], "k", refer(n, {}, {}, std::string("x6")));
         },
         "i"},
    };
    for (std::size_t last = 0; last < passes.size(); ++last) {
        SCOPED_TRACE(passes[last].name);
        config = emptyConfig();
        // References do not register a variable, so the targets of the two import rows must be in
        // the store before the build.
        existing({"in", "out", "v.importVariables", "v.importVariableGroups"});
        for (std::size_t i = 0; i <= last; ++i) {
            // The rows fill the global section, which is why the instance map is expected to stay
            // empty.
            passes[i].add(config.section, std::string("v.") + passes[i].name);
        }
        TestLogic& bound = build();
        const auto& triplets = bound.getGlobalVariables();
        ASSERT_EQ(triplets.size(), 1u);
        const auto& triplet = triplets.at("k");
        EXPECT_EQ(triplet.local, hostVariable(std::string("v.") + passes[last].name));
        EXPECT_EQ(bound.getGlobalVariablePtr("k"), triplet.local);
        EXPECT_TRUE(bound.getInstanceVariables().empty());
        // Partners come from the winning declaration only.
        const bool hasImport = last == 0 || last == 2;
        const bool hasRemote = last == 1 || last == 4;
        EXPECT_EQ(triplet.import, hasImport ? hostVariable("in") : nullptr);
        EXPECT_EQ(triplet.remote, hasRemote ? hostVariable("out") : nullptr);
        if (passes[last].group == nullptr) {
            EXPECT_FALSE(triplet.group);
            EXPECT_FALSE(triplet.extraName); // even where the flat declaration has one
        } else {
            EXPECT_EQ(triplet.group, boost::optional<std::string>(passes[last].group));
            // Row 4 sets no extra name, and x4 from the row before must not linger.
            const boost::optional<std::string> extra = last == 3   ? boost::optional<std::string>("x4")
                                                       : last == 5 ? boost::optional<std::string>("x6")
                                                                   : boost::none;
            EXPECT_EQ(triplet.extraName, extra);
        }
    }
}

// A reference whose target is missing is skipped without clearing what an earlier pass stored. k
// keeps v.k and its import partner from variables after importVariables and importVariableGroups
// both fail to resolve, and lonely, which has no earlier triplet, gets no map entry at all.
TEST_F(BindingTest, MissingReferenceBindsNothingAndKeepsEarlierTriplet) {
    existing({"v.kept"});
    LogicConfig::ConfigSection& own = instanceSection(config);
    put(own.variables, "k", declare("v.k", std::string("v.kept")));
    put(own.importVariables, "k", refer("nope", std::string("v.kept")));
    put(own.importVariableGroups["g"], "k", refer("nope.either"));
    put(own.importVariables, "lonely", refer("nope.lonely", std::string("v.kept")));

    TestLogic& bound = build();
    const auto& triplets = bound.getInstanceVariables();
    ASSERT_EQ(triplets.size(), 1u);
    EXPECT_EQ(triplets.at("k").local, hostVariable("v.k"));
    EXPECT_EQ(triplets.at("k").import, hostVariable("v.kept"));
    EXPECT_FALSE(triplets.at("k").group);

    // The pointer form answers null for an unbound key; the reference form has no such answer and
    // throws.
    EXPECT_EQ(bound.getInstanceVariablePtr("lonely"), nullptr);
    EXPECT_TRUE(throwsWith<zobase::VariableNotFoundException>(
        [&] { bound.getInstanceVariable("lonely"); },
        "zobase::Variable& zobase::zologic::ControlLogicBase::getInstanceVariable(const std::string&)",
        "Unable to find instance variable with key = lonely in logic mapper1 (instance: room1)"));
}

// An unresolved partner does not undo the binding, unlike an unresolved reference: the local is
// registered and both partners stay null.
TEST_F(BindingTest, UnknownPartnerNamesLeaveNullPartners) {
    put(instanceSection(config).variables, "k",
        declare("v.k", std::string("no.such.in"), std::string("no.such.out")));
    TestLogic& bound = build();
    const auto& triplet = bound.getInstanceVariables().at("k");
    EXPECT_EQ(triplet.local, hostVariable("v.k"));
    EXPECT_EQ(triplet.import, nullptr);
    EXPECT_EQ(triplet.remote, nullptr);
}

// The same key can name two different variables, one per map, and neither lookup falls back to the
// other map. The message for a missing global key still names the instance of the logic.
TEST_F(BindingTest, InstanceAndGlobalKeysLiveInSeparateMaps) {
    put(instanceSection(config).variables, "k", declare("v.instance"));
    put(config.section.variables, "k", declare("v.global"));
    put(config.section.variables, "onlyGlobal", declare("v.only.global"));
    TestLogic& bound = build();

    EXPECT_EQ(&bound.getInstanceVariable("k"), hostVariable("v.instance"));
    EXPECT_EQ(&bound.getGlobalVariable("k"), hostVariable("v.global"));
    EXPECT_EQ(bound.getInstanceVariablePtr("onlyGlobal"), nullptr);
    EXPECT_EQ(bound.getGlobalVariablePtr("onlyGlobal"), hostVariable("v.only.global"));
    EXPECT_TRUE(throwsWith<zobase::VariableNotFoundException>(
        [&] { bound.getInstanceVariable("onlyGlobal"); },
        "zobase::Variable& zobase::zologic::ControlLogicBase::getInstanceVariable(const std::string&)",
        "Unable to find instance variable with key = onlyGlobal in logic mapper1 (instance: room1)"));
    EXPECT_TRUE(throwsWith<zobase::VariableNotFoundException>(
        [&] { bound.getGlobalVariable("k2"); },
        "zobase::Variable& zobase::zologic::ControlLogicBase::getGlobalVariable(const std::string&)",
        "Unable to find global variable with key = k2 in logic mapper1 (instance: room1)"));
}

// A store that answers null for a registration still leaves an entry in the map, with a null
// local. So count("k") is 1 while both lookup forms treat the key as unbound.
TEST_F(BindingTest, NullLocalFromTheStoreIsReportedLikeAnAbsentKey) {
    existing({"in"});
    // The variable in serves as import and remote partner at once, so a copy outward would show up
    // as a write on it.
    put(instanceSection(config).variables, "k", declare("v.k", std::string("in"), std::string("in")));
    recording.recordingStore.answerNullForRegister = true;
    TestLogic& bound = buildRecorded();
    ASSERT_EQ(bound.getInstanceVariables().count("k"), 1u);
    EXPECT_EQ(bound.getInstanceVariablePtr("k"), nullptr);
    EXPECT_THROW(bound.getInstanceVariable("k"), zobase::VariableNotFoundException);
    // The cycle leaves the partners of an absent variable alone.
    bound.callLogic();
    EXPECT_TRUE(host.store().find("in")->writes().empty());
}

// A subclass fills maps of its own; the base's maps, and with them the
// cycle's copies, stay what the constructor bound.
TEST_F(BindingTest, LaterAddTripletsLeavesTheBoundMapsAndTheCopiesAlone) {
    existing({"in.a", "in.b"});
    put(instanceSection(config).variables, "a", declare("v.a", std::string("in.a")));
    TestLogic& bound = build();
    LogicConfig::ConfigSection later;
    put(later.variables, "b", declare("v.b", std::string("in.b")));
    // addTriplets registers v.b and fills the map it is passed, here one owned by the test, so the
    // logic's own map keeps its single entry.
    TestLogic::VarTriplets own;
    bound.addTriplets(later, own);
    ASSERT_EQ(1u, own.count("b"));
    EXPECT_EQ(1u, bound.getInstanceVariables().size());

    // The two values differ, so they show which imports were copied: 7 must reach v.a in the
    // cycle, 9 must not reach v.b.
    host.store().find("in.a")->hostWrite(zobase::Variant(7));
    host.store().find("in.b")->hostWrite(zobase::Variant(9));
    bound.callLogic();
    EXPECT_EQ(7, intOf(*hostVariable("v.a")));
    EXPECT_NE(9, intOf(*hostVariable("v.b"))) << "in.b was copied though bound only later";
}

// Nothing is cached by name: two misses, a variable added by the host, then two hits, each a store
// fetch and a find. The empty config causes no host calls in the constructor, so the record holds
// just these eight.
TEST_F(BindingTest, LookupsByHostNameAskTheStoreEachTime) {
    TestLogic& bound = buildRecorded();
    EXPECT_EQ(bound.findVariable("late"), nullptr);
    EXPECT_TRUE(throwsWith<zobase::VariableNotFoundException>(
        [&] { bound.getVariable("late"); },
        "zobase::Variable& zobase::zologic::ControlLogicBase::getVariable(const std::string&)",
        "Unable to find variable with name = late in logic mapper1 (instance: room1)"));
    existing({"late"});
    EXPECT_EQ(bound.findVariable("late"), hostVariable("late"));
    EXPECT_EQ(&bound.getVariable("late"), hostVariable("late"));
    const std::vector<std::string> expected = {"store", "find late", "store", "find late",
                                               "store", "find late", "store", "find late"};
    EXPECT_EQ(recording.calls, expected);
}

// These lookups search the declarations rather than the bound triplets. A flat map wins over
// groups, so flat gives v.flat and not v.a.flat; among groups the smallest name wins, so grouped
// gives v.a.grouped though b was filled first. The global flag picks the section.
TEST_F(BindingTest, DeclarationLookupsPreferFlatThenTheSmallestGroup) {
    existing({"in.flat", "ref.flat", "ref.a", "ref.b", "g.ref"});
    LogicConfig::ConfigSection& own = instanceSection(config);
    put(own.variables, "flat", declare("v.flat", std::string("in.flat")));
    put(own.variableGroups["a"], "flat", declare("v.a.flat"));
    put(own.variableGroups["b"], "grouped", declare("v.b.grouped"));
    put(own.variableGroups["a"], "grouped", declare("v.a.grouped"));
    put(own.remoteVariableGroups["z"], "r", declare("v.z.r"));
    put(own.remoteVariableGroups["y"], "r", declare("v.y.r"));
    put(own.importVariables, "i", refer("ref.flat"));
    put(own.importVariableGroups["b"], "gi", refer("ref.b"));
    put(own.importVariableGroups["a"], "gi", refer("ref.a"));
    put(own.importVariables, "dangling", refer("not.there"));
    put(config.section.variables, "flat", declare("g.flat"));
    put(config.section.importVariables, "i", refer("g.ref"));
    TestLogic& bound = build();

    struct Case {
        const char* operation;
        std::string key;
        bool global;
        const char* expected; // host-wide name, or null
    };
    const Case cases[] = {
        {"variable", "flat", false, "v.flat"}, // the declared one, not its import partner
        {"variable", "grouped", false, "v.a.grouped"},
        {"variable", "flat", true, "g.flat"},
        {"variable", "grouped", true, nullptr},
        {"variable", "r", false, nullptr}, // remote declarations are not searched
        {"remote", "r", false, "v.y.r"},
        {"remote", "flat", false, nullptr},
        {"import", "i", false, "ref.flat"},
        {"import", "gi", false, "ref.a"},
        {"import", "i", true, "g.ref"},
        {"import", "dangling", false, nullptr},
        {"import", "nothing", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.key + (c.global ? " global" : " instance"));
        // Called with two arguments, getVariable searches declarations; the one-argument form
        // takes a host-wide name.
        Variable* found = std::string(c.operation) == "variable" ? bound.getVariable(c.key, c.global)
                          : std::string(c.operation) == "remote" ? bound.getRemoteVariable(c.key, c.global)
                                                                 : bound.getImportVariable(c.key, c.global);
        EXPECT_EQ(found, c.expected == nullptr ? nullptr : hostVariable(c.expected));
    }
}

// The declaration is fixed but its target is looked up per call, so a variable that arrives after
// construction is found here while the triplet map stays as bound.
TEST_F(BindingTest, DeclarationLookupSeesTheStoreAsItIsNow) {
    put(instanceSection(config).importVariables, "k", refer("arrives.later"));
    TestLogic& bound = build();
    EXPECT_EQ(bound.getImportVariable("k", false), nullptr);
    existing({"arrives.later"});
    EXPECT_EQ(bound.getImportVariable("k", false), hostVariable("arrives.later"));
    // Binding happened once: the key stays unbound.
    EXPECT_EQ(bound.getInstanceVariablePtr("k"), nullptr);
}

// The import partner of b is v.a, registered earlier in the same pass, and looking it up is the
// call that fails. The fault must leave the constructor as InjectedFault, neither wrapped nor
// replaced.
TEST_F(BindingTest, HostFailurePassesOutOfTheConstructorUnchanged) {
    put(instanceSection(config).variables, "a", declare("v.a"));
    put(instanceSection(config).variables, "b", declare("v.b", std::string("v.a")));
    // Calls: store, register v.a, store, register v.b, store, find v.a (the sixth).
    host.faults().failAt(6);
    try {
        build();
        FAIL() << "no exception";
    } catch (const testhost::InjectedFault& fault) {
        EXPECT_STREQ(fault.what(), "injected fault at findVariable");
    }
}

// Percent signs, braces, leading blanks and the newline must arrive untouched, so the text cannot
// be used as a format. The level 77 arrives as given, and an empty text still makes a line.
TEST_F(BindingTest, LogForwardsEverythingUnchanged) {
    TestLogic& bound = build();
    bound.log(zobase::LL_WARNING, "  50% done\n{x}");
    bound.log(static_cast<zobase::LogLevel>(77), "");
    ASSERT_EQ(host.logLines().size(), 2u);
    EXPECT_EQ(host.logLines()[0].level, zobase::LL_WARNING);
    EXPECT_EQ(host.logLines()[0].logicName, "mapper1");
    EXPECT_EQ(host.logLines()[0].instanceName, "room1");
    EXPECT_EQ(host.logLines()[0].text, "  50% done\n{x}");
    EXPECT_EQ(static_cast<int>(host.logLines()[1].level), 77);
    EXPECT_EQ(host.logLines()[1].text, "");
}

} // namespace
} // namespace fwtest
