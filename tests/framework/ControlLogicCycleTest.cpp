// One host cycle of ControlLogicBase: lock, import copies, onLogicCall,
// export copies, firstCall, unlock, and what an exception leaves behind.
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "FrameworkSupport.h"
#include "RecordingHost.h"
#include "zobase/src/Exception.h"

namespace fwtest {
namespace {

using zobase::Variant;

// Fills config and the host's variables first and builds the logic last, because the logic is
// constructed from the finished config. The logic member is declared after the config and both
// managers, so it is destroyed before the objects it was built from.
class CycleTest : public ::testing::Test {
protected:
    CycleTest() : config(emptyConfig()), recording(host) {}

    testhost::RecordingVariable& var(const std::string& name, zobase::Type type = zobase::T_INT) {
        return host.store().add(describe(name, type));
    }
    TestLogic& build(bool recorded = false) {
        // The recorded flavour passes the same host through a RecordingManager, which lists the
        // library's calls; tests that only look at values take the host directly.
        logic.reset(recorded ? new TestLogic(config, recording) : new TestLogic(config, host));
        return *logic;
    }
    // Each int becomes the int alternative of a Variant. Two Variants are equal only when their
    // alternatives match, so a comparison with this list checks the stored type as well as the
    // number.
    std::vector<Variant> ints(std::initializer_list<int> values) {
        return std::vector<Variant>(values.begin(), values.end());
    }

    LogicConfig config;
    testhost::Manager host;
    RecordingManager recording;
    std::unique_ptr<TestLogic> logic;
};

TEST_F(CycleTest, EmptyLogicLocksCallsAndUnlocks) {
    TestLogic& bound = build(true);
    // Drops what construction may have recorded, so the list holds the calls of the three cycles
    // alone.
    recording.calls.clear();
    bound.callLogic();
    bound.callLogic();
    bound.callLogic();
    EXPECT_EQ(bound.firstCalls, (std::vector<bool>{true, false, false}));
    // The store is asked for anew in each cycle, before the lock. Three cycles therefore give nine
    // entries, and one extra host call anywhere would break the comparison.
    const std::vector<std::string> oneCycle = {"store", "lock", "unlock"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), oneCycle.begin(), oneCycle.end());
    }
    EXPECT_EQ(recording.calls, expected);
    EXPECT_FALSE(host.store().isLocked());
}

TEST_F(CycleTest, CopiesOnlyThroughPresentPartners) {
    var("in.both").hostWrite(Variant(11));
    var("in.only").hostWrite(Variant(22));
    var("out.both");
    var("out.only");
    var("g.in").hostWrite(Variant(33));
    LogicConfig::ConfigSection& own = instanceSection(config);
    put(own.variables, "both", declare("both", std::string("in.both"), std::string("out.both")));
    put(own.variables, "importOnly", declare("importOnly", std::string("in.only")));
    // The empty braces are an absent import name, so this variable has only an export partner.
    put(own.variables, "remoteOnly", declare("remoteOnly", {}, std::string("out.only")));
    put(own.variables, "neither", declare("neither"));
    put(config.section.variables, "g", declare("g", std::string("g.in"), std::string("out.only")));

    TestLogic& bound = build();
    bound.body = [this](TestLogic& self) {
        // The imports have landed, under the lock, before the logic runs.
        EXPECT_TRUE(host.store().isLocked());
        EXPECT_EQ(intOf(self.getInstanceVariable("both")), 11);
        EXPECT_EQ(intOf(self.getInstanceVariable("importOnly")), 22);
        EXPECT_EQ(intOf(self.getGlobalVariable("g")), 33);
        // Overwrites the imported 11. Only an export that runs after the logic can carry 12 to
        // out.both.
        self.getInstanceVariable("both").set(Variant(12));
        self.getInstanceVariable("remoteOnly").set(Variant(5));
        self.getInstanceVariable("neither").set(Variant(9));
    };
    bound.callLogic();

    auto& store = host.store();
    // hostWrite does not show up in writes(), so the empty list means that the cycle never wrote
    // to the import partner.
    EXPECT_EQ(store.find("in.both")->writes(), ints({}));
    // The local variable is written twice: 11 by the import copy, then 12 by the body.
    EXPECT_EQ(store.find("both")->writes(), ints({11, 12}));
    EXPECT_EQ(store.find("out.both")->writes(), ints({12}));
    EXPECT_EQ(store.find("importOnly")->writes(), ints({22}));
    EXPECT_EQ(store.find("in.only")->writes(), ints({}));
    EXPECT_EQ(store.find("remoteOnly")->writes(), ints({5}));
    EXPECT_EQ(store.find("neither")->writes(), ints({9}));
    // Instance exports run before global ones: both write out.only, global last.
    EXPECT_EQ(store.find("out.only")->writes(), ints({5, 33}));
    EXPECT_EQ(store.find("g")->writes(), ints({33}));
    EXPECT_EQ(store.find("out.only")->getSource(), zobase::VVS_LOGIC);
    EXPECT_FALSE(store.isLocked());
}

TEST_F(CycleTest, ImportsConvertToTheLocalType) {
    // The partner holds 40 as a long long while declare makes k an int. Had the copy kept the long
    // long alternative, it would differ from ints({40}) although the number is the same.
    var("in.ll", zobase::T_LONGLONG).hostWrite(Variant(40LL));
    put(instanceSection(config).variables, "k", declare("k", std::string("in.ll")));
    build().callLogic();
    // The local int variable receives an int: Variable::set converts every copy.
    EXPECT_EQ(host.store().find("k")->writes(), ints({40}));
}

TEST_F(CycleTest, ThrowingLogicReleasesTheLockAndKeepsFirstCall) {
    var("out");
    put(instanceSection(config).variables, "k", declare("k", {}, std::string("out")));
    TestLogic& bound = build();
    // Captured by reference, so the count carries over between cycles: the first two throw, the
    // third and fourth complete.
    int failuresLeft = 2;
    bound.body = [&failuresLeft](TestLogic& self) {
        // Set before the throw on purpose: k already holds 1, so an empty out shows that the
        // exports were skipped, not that there was nothing to copy.
        self.getInstanceVariable("k").set(Variant(1));
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::out_of_range("logic failed");
        }
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            bound.callLogic();
            FAIL() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "logic failed");
        }
        EXPECT_FALSE(host.store().isLocked());
        EXPECT_EQ(host.store().unlockCount(), host.store().lockCount());
        EXPECT_TRUE(host.store().find("out")->writes().empty());
    }
    bound.callLogic();
    bound.callLogic();
    // TestLogic notes the flag before it runs the body, so failed cycles appear here too. The flag
    // stays true until a cycle completes, which is the third one, and only the fourth sees false.
    EXPECT_EQ(bound.firstCalls, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(host.store().find("out")->writes(), ints({1, 1}));
}

TEST_F(CycleTest, ThrowingImportStopsTheCycle) {
    // Text that is no number cannot go into an int variable.
    var("in.text", zobase::T_STRING).hostWrite(Variant(std::string("warm")));
    var("in.good").hostWrite(Variant(3));
    var("out");
    // The outcome rests on the copy order: a goes first and succeeds, b fails on its text, and the
    // global g comes after the instance's variables.
    LogicConfig::ConfigSection& own = instanceSection(config);
    put(own.variables, "a", declare("a", std::string("in.good")));
    put(own.variables, "b", declare("b", std::string("in.text"), std::string("out")));
    put(config.section.variables, "g", declare("g", std::string("in.good")));

    TestLogic& bound = build();
    EXPECT_THROW(bound.callLogic(), zobase::Exception);
    EXPECT_TRUE(bound.firstCalls.empty());
    EXPECT_FALSE(host.store().isLocked());
    EXPECT_EQ(host.store().find("a")->writes(), ints({3})); // copies before the failure stand
    EXPECT_TRUE(host.store().find("g")->writes().empty()); // later ones are skipped
    EXPECT_TRUE(host.store().find("out")->writes().empty());

    host.store().find("in.text")->hostWrite(Variant(std::string("21")));
    // The failed import never reached onLogicCall, so this retry is still the first call. The text
    // 21 is converted on its way into b, and out receives it as an int.
    bound.callLogic();
    EXPECT_EQ(bound.firstCalls, (std::vector<bool>{true}));
    EXPECT_EQ(host.store().find("out")->writes(), ints({21}));
}

TEST_F(CycleTest, FailingStoreOrLockUnlocksNothing) {
    TestLogic& bound = build();
    for (unsigned long failing : {1ul, 2ul}) { // getVariableStore, then lock
        SCOPED_TRACE(failing);
        // Restarts the numbering, so that the chosen position counts from the start of this cycle
        // and not from calls made by construction or by the previous round.
        host.faults().resetCount();
        host.faults().failAt(failing);
        EXPECT_THROW(bound.callLogic(), testhost::InjectedFault);
        host.faults().disarm();
        // In both rounds the lock was never obtained, so an unlock here would release something
        // the cycle does not hold.
        EXPECT_EQ(host.store().unlockCount(), 0u);
        EXPECT_FALSE(host.store().isLocked());
    }
    EXPECT_TRUE(bound.firstCalls.empty());
}

TEST_F(CycleTest, FailingUnlockWhileUnwindingKeepsTheOriginalError) {
    TestLogic& bound = build();
    // The throw makes the unlock happen during unwinding. A second exception escaping at that
    // point would end the process through std::terminate, so the unlock's own failure must be
    // swallowed and the logic's error must arrive.
    bound.body = [](TestLogic&) {
        throw std::runtime_error("logic failed");
    };
    host.faults().resetCount();
    host.faults().failAt(3); // getVariableStore, lock, unlock
    try {
        bound.callLogic();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "logic failed");
    }
    // The host's unlock failed before releasing; release it for the store's sake.
    host.faults().disarm();
    EXPECT_TRUE(host.store().isLocked());
    // A store destroyed while still locked ends the process, and the fixture destroys this one
    // right after the test.
    host.store().unlock();
}

TEST_F(CycleTest, FailingUnlockAfterACompleteCycleReachesTheHost) {
    TestLogic& bound = build();
    host.faults().resetCount();
    host.faults().failAt(3);
    // Nothing is unwinding here, so the unlock's failure is passed on to the caller instead of
    // being swallowed.
    EXPECT_THROW(bound.callLogic(), testhost::InjectedFault);
    host.faults().disarm();
    // The failed unlock left the lock held; without this release the next cycle's lock would be
    // reported as misuse.
    host.store().unlock();
    bound.callLogic();
    // The logic and the exports had finished before the unlock failed, so that cycle counts as the
    // first call and the next one gets false.
    EXPECT_EQ(bound.firstCalls, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace fwtest
