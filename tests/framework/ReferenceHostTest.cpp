// The reference host's own promises (forcing, lookups, virtual time once
// turned on) and the test host's instruments (the lock's misuse reports,
// write recording, fault injection). Real time before: tests/host_clock.
#include <dlfcn.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkSupport.h"
#include "reference-host/FreshHeap.h"
#include "reference-host/VariableArena.h"
#include "reference-host/VirtualClock.h"
#include "reference-host/VisitOrder.h"

namespace fwtest {
namespace {

using zobase::Variant;

// A configured default decides both the value and the source; without one the variable starts at
// the zero or empty value of its type and its source is unknown.
TEST(ReferenceHostVariable, StartsFromTheDefaultOrTheTypesEmptyValue) {
    refhost::VariableStore store;
    const zobase::VariableInfo withDefault("d", zobase::T_ULONGLONG, true, true, true, true, boost::none,
                                           boost::none, Variant(7ULL), "", false, 0);
    refhost::HostVariable& d = store.add(withDefault);
    EXPECT_EQ(d.current(), Variant(7ULL));
    EXPECT_EQ(d.getSource(), zobase::VVS_CONFIGURATION_FILE);
    EXPECT_EQ(d.getStatus(), zobase::VS_CREATED);
    EXPECT_EQ(store.add(describe("s", zobase::T_STRING)).current(), Variant(std::string()));
    // Hexadecimal numbers are held as unsigned: a plain int 0 would be another alternative and
    // compare unequal. An unknown type falls back to int.
    EXPECT_EQ(store.add(describe("h", zobase::T_UINTHEX)).current(), Variant(0u));
    EXPECT_EQ(store.add(describe("u", zobase::T_UNKNOWN)).current(), Variant(0));
    EXPECT_EQ(store.add(describe("u")).getSource(), zobase::VVS_UNKNOWN);
}

TEST(ReferenceHostVariable, ForcedValueSurvivesWrites) {
    testhost::Manager host;
    zobase::Variable* variable = host.store().registerVariable(describe("v"));
    // The same variable seen from two sides: the library's interface above, and here the host's
    // class with its forcing and its write record.
    testhost::RecordingVariable& concrete = *host.store().find("v");
    variable->set(Variant(1));
    EXPECT_EQ(concrete.current(), Variant(1));
    EXPECT_EQ(variable->getSource(), zobase::VVS_LOGIC);
    EXPECT_EQ(variable->getStatus(), zobase::VS_CHANGED);

    // Forcing to 50 must hold against both kinds of write that follow, the logic's 2 and the
    // host's 3.
    concrete.forceTo(Variant(50));
    variable->set(Variant(2));
    concrete.hostWrite(Variant(3));
    EXPECT_TRUE(variable->isForced());
    EXPECT_EQ(concrete.current(), Variant(50));
    // The record shows what the logic tried to write, so 2 is listed although forcing kept it out
    // of the value. The host's own 3 is not listed.
    EXPECT_EQ(concrete.writes(), (std::vector<Variant>{Variant(1), Variant(2)}));
    // The flag is the second argument of setValue; Variable::set passed true both times.
    EXPECT_EQ(concrete.writeFlags(), (std::vector<bool>{true, true}));

    variable->unforce();
    variable->set(Variant(4));
    EXPECT_EQ(concrete.current(), Variant(4));
    variable->force(); // the library's force keeps whatever value is there
    // Dropped because of the force; the identical write after unforce goes through and brings its
    // source along.
    concrete.hostWrite(Variant(5), zobase::VVS_ZOPROTOCOL_INTERFACE);
    EXPECT_EQ(concrete.current(), Variant(4));
    variable->unforce();
    concrete.hostWrite(Variant(5), zobase::VVS_ZOPROTOCOL_INTERFACE);
    EXPECT_EQ(concrete.current(), Variant(5));
    EXPECT_EQ(variable->getSource(), zobase::VVS_ZOPROTOCOL_INTERFACE);
}

// An int over an int takes a shorter way than the other pairs; every pair
// must leave exactly the written value, its alternative included.
TEST(ReferenceHostVariable, StoresTheWrittenValueOverAnyAlternative) {
    // Each pair is the value held before and the value written over it. The row with 1 and 7LL,
    // for example, must end as a long long 7, not as an int 7.
    const std::vector<std::pair<Variant, Variant>> cases = {
        {Variant(1), Variant(-7)},
        {Variant(1), Variant(7LL)},
        {Variant(1), Variant(std::string("text"))},
        {Variant(std::string("text")), Variant(3)},
        {Variant(std::string("text")), Variant(std::string("other"))},
        {Variant(2u), Variant(3)},
        {Variant(zobase::types::Alert()), Variant(4)},
    };
    for (const auto& pair : cases) {
        refhost::VariableStore store;
        refhost::HostVariable& variable = store.add(describe("v", zobase::T_UNKNOWN));
        variable.hostWrite(pair.first);
        // Calls setValue directly because Variable::set would first convert to the declared type,
        // and the mixed pairs would no longer reach the store as written.
        variable.setValue(pair.second, true);
        EXPECT_EQ(variable.current(), pair.second) << pair.first.which() << " -> " << pair.second.which();
        EXPECT_EQ(variable.current().which(), pair.second.which());
        EXPECT_EQ(variable.getSource(), zobase::VVS_LOGIC);
    }
}

TEST(ReferenceHostStore, RegisterCreatesOnceAndFindKnowsOnlyWhatExists) {
    testhost::Manager host;
    testhost::Store& store = host.store();
    EXPECT_EQ(store.findVariable("v"), nullptr);
    zobase::Variable* first = store.registerVariable(describe("v"));
    ASSERT_NE(first, nullptr);
    first->set(Variant(9));
    // Asking for the same name with another type returns the existing variable; the new
    // description has no effect on it.
    EXPECT_EQ(store.registerVariable(describe("v", zobase::T_STRING)), first);
    EXPECT_EQ(first->getZoType(), zobase::T_INT); // the existing variable stays as it was
    EXPECT_EQ(store.findVariable("v"), first);
    EXPECT_EQ(store.findVariable("V"), nullptr);
    EXPECT_EQ(host.faults().calls(), 6u); // three finds, two registrations, one write
}

// The size of a reference-host variable's room in the arena.
const std::ptrdiff_t ROOM = (sizeof(refhost::HostVariable) + refhost::VariableArena::GRAIN - 1) /
                            refhost::VariableArena::GRAIN * refhost::VariableArena::GRAIN;

std::ptrdiff_t distance(const void* from, const void* to) {
    return static_cast<const char*>(to) - static_cast<const char*>(from);
}

// Enough variables to fill the first slab and two more: each starts right
// after the one made before, and earlier ones stay in place and intact.
TEST(ReferenceHostStore, PlacesVariablesSideBySideAndKeepsThemInPlace) {
    refhost::VariableStore store;
    std::vector<refhost::HostVariable*> made;
    for (int i = 0; i < 7000; ++i) {
        made.push_back(&store.add(describe("v" + std::to_string(i))));
        made.back()->hostWrite(Variant(i));
    }
    int forward = 0;
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made[i]) % refhost::VariableArena::GRAIN, 0u) << i;
        EXPECT_EQ(store.find("v" + std::to_string(i)), made[i]);
        EXPECT_EQ(made[i]->current(), Variant(static_cast<int>(i)));
        if (i > 0 && distance(made[i - 1], made[i]) == ROOM) {
            ++forward;
        }
    }
    // Only where a new slab begins does a variable not follow the one before.
    EXPECT_GE(forward, 6990);
}

// A plan sets rooms aside in its order; each variable is made in its room
// whenever it comes, and until then no lookup knows the name.
TEST(ReferenceHostStore, MakesPlannedVariablesInTheirRoomsInThePlansOrder) {
    refhost::VariableStore store;
    refhost::HostVariable& early = store.add(describe("early"));
    store.planPlacement({"c", "early", "a", "b", "a", "never"});
    for (const char* name : {"a", "never"}) {
        EXPECT_EQ(store.find(name), nullptr) << name;
        EXPECT_EQ(store.findVariable(name), nullptr) << name;
    }
    EXPECT_EQ(store.variables().size(), 1u);
    refhost::HostVariable& b = store.add(describe("b"));
    refhost::HostVariable& unplanned = store.add(describe("unplanned"));
    zobase::Variable* a = store.registerVariable(describe("a"));
    refhost::HostVariable& c = store.add(describe("c", zobase::T_STRING));
    store.planPlacement({"b", "d"}); // b stays where it is
    EXPECT_EQ(&store.add(describe("b")), &b);
    EXPECT_EQ(&store.add(describe("early")), &early);
    EXPECT_EQ(distance(&c, a), ROOM);
    EXPECT_EQ(distance(a, &b), ROOM);
    EXPECT_GT(distance(&b, &unplanned), 0);
    EXPECT_EQ(c.current(), Variant(std::string()));
    std::vector<std::string> listed;
    for (const refhost::HostVariable* variable : store.variables()) {
        listed.push_back(variable->description().name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"a", "b", "c", "early", "unplanned"}));
}

// A store that cannot make a variable of one name.
class RefusingStore : public refhost::VariableStore {
public:
    std::string refused;

protected:
    refhost::HostVariable* makeVariable(const zobase::VariableInfo& info, refhost::VariableArena& arena) override {
        if (info.name == refused) {
            throw std::runtime_error("refused");
        }
        return refhost::VariableStore::makeVariable(info, arena);
    }
};

// Long names (kept in their rooms until made) planned in pieces that make the
// index grow many times; a variable that cannot be made leaves its name
// planned, or unknown, as before.
TEST(ReferenceHostStore, PlannedNamesSurviveGrowthAndAFailedMake) {
    RefusingStore store;
    const auto name = [](int i) { return "a.rather.long.site.name.room" + std::to_string(i) + ".t.out"; };
    std::vector<std::string> plan;
    for (int i = 0; i < 3000; ++i) {
        plan.push_back(name(i));
        if (plan.size() == 7) {
            store.planPlacement(plan);
            plan.clear();
        }
    }
    store.planPlacement(plan);
    store.refused = name(5);
    EXPECT_THROW(store.add(describe(name(5))), std::runtime_error);
    EXPECT_EQ(store.find(name(5)), nullptr);
    store.refused = "unplanned";
    EXPECT_THROW(store.add(describe("unplanned")), std::runtime_error);
    EXPECT_EQ(store.find("unplanned"), nullptr);
    store.refused.clear();
    std::vector<refhost::HostVariable*> made;
    for (int i = 0; i < 3000; ++i) {
        made.push_back(&store.add(describe(name(i))));
    }
    int forward = 0;
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(store.find(name(i)), made[i]) << i;
        forward += i > 0 && distance(made[i - 1], made[i]) == ROOM;
    }
    EXPECT_GE(forward, 2995); // made in their planned rooms, in the plan's order
    EXPECT_EQ(distance(made[4], made[5]), ROOM); // the refused one's room stayed its own
    EXPECT_EQ(store.find(name(3000)), nullptr);
    EXPECT_NE(&store.add(describe("unplanned")), nullptr);
    EXPECT_EQ(store.variables().size(), 3001u);
}

// An index sized ahead holds what was asked for, of any count, and grows past
// it when more names come: every name made stays found, no other is.
TEST(ReferenceHostStore, AnIndexSizedAheadHoldsItsNamesAndGrowsPastThem) {
    for (int asked : {1, 7, 1000, 1001}) {
        refhost::VariableStore store;
        store.reserve(static_cast<std::size_t>(asked));
        std::vector<refhost::HostVariable*> made;
        for (int i = 0; i < 3 * asked; ++i) {
            made.push_back(&store.add(describe("site.room" + std::to_string(i) + ".t")));
        }
        for (int i = 0; i < 3 * asked; ++i) {
            EXPECT_EQ(store.find("site.room" + std::to_string(i) + ".t"), made[i]) << asked << " " << i;
        }
        EXPECT_EQ(store.find("site.room" + std::to_string(3 * asked) + ".t"), nullptr) << asked;
        EXPECT_EQ(store.variables().size(), static_cast<std::size_t>(3 * asked)) << asked;
    }
}

// A store that makes a larger kind of variable than the rooms hold makes it
// elsewhere, whole.
TEST(ReferenceHostStore, AVariableLargerThanItsRoomIsMadeElsewhere) {
    testhost::Manager host;
    testhost::Store& store = host.store();
    store.planPlacement({"v", "w"});
    testhost::RecordingVariable& v = store.add(describe("v"));
    testhost::RecordingVariable& w = store.add(describe("w"));
    v.set(Variant(4));
    w.set(Variant(5));
    EXPECT_EQ(v.current(), Variant(4));
    EXPECT_EQ(w.current(), Variant(5));
    EXPECT_EQ(store.find("v"), &v);
    EXPECT_GE(std::abs(distance(&v, &w)), static_cast<std::ptrdiff_t>(sizeof(testhost::RecordingVariable)));
}

// Imports beside what they feed, then the variables on their own, then the
// exports beside their targets; the instance's section before the global one.
TEST(ReferenceHostVisitOrder, FollowsTheCyclesPhasesAndTheBindingOrder) {
    using zobase::zologic::LogicConfig;
    LogicConfig::InstanceDefinition instance;
    instance.name = "room";
    auto& own = instance.section;
    put(own.variables, "out", declare("room.out", boost::none, std::string("bus")));
    put(own.variables, "in", declare("room.in", std::string("sensor")));
    put(own.variables, "set", declare("room.set"));
    put(own.variableGroups["g"], "both", declare("room.both", std::string("sensor2"), std::string("bus2")));
    put(own.importVariables, "ref", refer("shared"));
    LogicConfig::ConfigSection global;
    put(global.variables, "site", declare("site"));
    const std::vector<std::string> expected = {"sensor",   "room.in", "sensor2",  "room.both",
                                               "room.set", "shared",  "site",     "room.out",
                                               "bus",      "room.both", "bus2"};
    EXPECT_EQ(refhost::visitOrder(instance, global), expected);

    // Each name with what the cycle does with it there: an imported source is
    // only read by its copy, a variable alone only read, the rest written.
    using refhost::VisitUse;
    const std::vector<VisitUse> uses = {VisitUse::COPIED_FROM, VisitUse::WRITTEN, VisitUse::COPIED_FROM,
                                        VisitUse::WRITTEN,     VisitUse::READ,    VisitUse::READ,
                                        VisitUse::READ,        VisitUse::WRITTEN, VisitUse::WRITTEN,
                                        VisitUse::WRITTEN,     VisitUse::WRITTEN};
    const std::vector<refhost::Visit> visits = refhost::visits(instance, global);
    ASSERT_EQ(visits.size(), expected.size());
    for (std::size_t i = 0; i < visits.size(); ++i) {
        EXPECT_EQ(visits[i].name, expected[i]) << i;
        EXPECT_EQ(visits[i].use, uses[i]) << expected[i];
    }
}

TEST(ReferenceHostFreshHeap, RunsTheWorkApartAndThrowsWhatItThrewOnTheCallersThread) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn = caller;
    refhost::onFreshHeap([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, caller);
    try {
        refhost::onFreshHeap([] { throw std::invalid_argument("refused"); });
        FAIL() << "nothing was thrown";
    } catch (const std::invalid_argument& thrown) {
        EXPECT_STREQ(thrown.what(), "refused");
    }
}

// Holes of the blocks' own size, freed on the caller's heap, do not scatter
// what the work allocates in turn.
TEST(ReferenceHostFreshHeap, BlocksAskedForInTurnLieSideBySide) {
    constexpr std::size_t BLOCK = 32;
    std::vector<std::unique_ptr<char[]>> kept;
    std::vector<std::unique_ptr<char[]>> holes;
    for (int i = 0; i < 2000; ++i) {
        holes.emplace_back(new char[BLOCK]);
        kept.emplace_back(new char[BLOCK]);
    }
    holes.clear();
    // Reserved here, so that its own growth leaves no block between them.
    std::vector<std::unique_ptr<char[]>> made;
    made.reserve(100);
    refhost::onFreshHeap([&] {
        for (int i = 0; i < 100; ++i) {
            made.emplace_back(new char[BLOCK]);
        }
    });
    for (std::size_t i = 1; i < made.size(); ++i) {
        const std::ptrdiff_t step = made[i].get() - made[i - 1].get();
        EXPECT_GT(step, 0) << i;
        EXPECT_LE(step, static_cast<std::ptrdiff_t>(2 * BLOCK)) << i;
    }
}

TEST(ReferenceHostStore, ListsEveryVariableInNameOrder) {
    refhost::VariableStore store;
    const std::vector<std::string> added = {"room2/t", "Room1", "room10/t", "room1/t", "", "room1"};
    for (const std::string& name : added) {
        store.add(describe(name));
    }
    // A name added twice must still be listed once.
    store.add(describe("room1"));
    std::vector<std::string> listed;
    for (const refhost::HostVariable* variable : store.variables()) {
        EXPECT_EQ(variable, store.find(variable->description().name));
        listed.push_back(variable->description().name);
    }
    // The order is by character code: the capital R comes before the small one, and room1/t before
    // room10/t because the slash sorts below the digit 0.
    const std::vector<std::string> expected = {"", "Room1", "room1", "room1/t", "room10/t", "room2/t"};
    EXPECT_EQ(listed, expected);
}

TEST(ReferenceHostStore, LockMisuseIsReported) {
    testhost::Store store;
    EXPECT_THROW(store.unlock(), testhost::LockMisuse);
    store.lock();
    // A second lock by the thread that already holds it is reported instead of blocking for good,
    // and the first lock stays in force.
    EXPECT_THROW(store.lock(), testhost::LockMisuse);
    EXPECT_TRUE(store.isLocked());
    // The lock belongs to the thread that took it. The exception has to be caught inside the
    // lambda, since one that leaves a thread's function ends the process.
    std::thread other([&store] { EXPECT_THROW(store.unlock(), testhost::LockMisuse); });
    other.join();
    EXPECT_TRUE(store.isLocked());
    store.unlock();
    EXPECT_THROW(store.unlock(), testhost::LockMisuse);
    // Rejected calls are not counted: two lock and four unlock attempts so far give one of each.
    EXPECT_EQ(store.lockCount(), 1u);
    EXPECT_EQ(store.unlockCount(), 1u);

    // Another thread gets the lock once it is free.
    std::thread next([&store] {
        store.lock();
        store.unlock();
    });
    next.join();
    EXPECT_EQ(store.lockCount(), 2u);
}

// The suite name ends in DeathTest so that googletest runs it ahead of the ordinary suites, some
// of which start threads. The statement runs in a child process, where leaving the block destroys
// the locked store, and the child's error output must match the pattern.
TEST(ReferenceHostStoreDeathTest, DestroyedWhileLockedIsReported) {
    EXPECT_DEATH(
        {
            testhost::Store store;
            store.lock();
        },
        "LockMisuse.*destroyed while locked");
}

TEST(ReferenceHostStore, RecordingCanBeSwitchedOff) {
    testhost::Store store;
    testhost::RecordingVariable& before = store.add(describe("before"));
    // The switch reaches variables that exist already as well as those added later. It affects
    // only the record; values are stored as usual.
    store.setRecordWrites(false);
    testhost::RecordingVariable& after = store.add(describe("after"));
    before.setValue(Variant(1), true);
    after.setValue(Variant(2), false);
    EXPECT_TRUE(before.writes().empty());
    EXPECT_TRUE(after.writes().empty());
    EXPECT_EQ(before.current(), Variant(1));
    EXPECT_EQ(after.current(), Variant(2));
    store.setRecordWrites(true);
    after.setValue(Variant(3), false);
    // The 2 written while recording was off is not added afterwards.
    EXPECT_EQ(after.writes(), std::vector<Variant>{Variant(3)});
    EXPECT_EQ(after.writeFlags(), std::vector<bool>{false});
}

TEST(ReferenceHostManager, CountsAndFailsTheKthHostCall) {
    testhost::Manager host;
    // Call one is getVariableStore, call two registerVariable, call three the write. The test's
    // own accessors, such as store() and find(), do not count, so the repeated write below is call
    // four.
    host.faults().failAt(3);
    zobase::IVariableStore& store = host.getVariableStore();
    zobase::Variable* v = store.registerVariable(describe("v"));
    try {
        v->set(Variant(1));
        FAIL() << "no exception";
    } catch (const testhost::InjectedFault& fault) {
        EXPECT_STREQ(fault.what(), "injected fault at setValue");
    }
    EXPECT_EQ(host.store().find("v")->current(), Variant(0)); // the failed write left no trace
    EXPECT_TRUE(host.store().find("v")->writes().empty());
    v->set(Variant(1)); // only the third call fails
    EXPECT_EQ(host.faults().calls(), 4u);
    EXPECT_EQ(host.storeRequests(), 1u);
}

// What a host that runs for years keeps: the first lines and events and the
// counts of all, while listeners see every one as it comes.
TEST(ReferenceHostManager, KeepsTheFirstLinesAndEventsCountsAllAndTellsListenersEach) {
    // Declared ahead of the host, which gets plain pointers to it, so it outlives the host.
    struct Listener : refhost::LogListener, refhost::AlertListener {
        std::vector<std::string> lines;
        int schedules = 0;
        void logLine(const refhost::LogLine& line) override { lines.push_back(line.text); }
        void alertEvent(const refhost::AlertEvent& event) override {
            schedules += event.kind == refhost::AlertEvent::SCHEDULE ? 1 : 0;
        }
    } listener;
    // Keeps at most three log lines and two alert events.
    refhost::Manager host(3, 2);
    host.setListeners(&listener, &listener);
    zobase::zologic::LogicConfig::InstanceDefinition instance;
    instance.name = "room1";
    zobase::IAlertProxy* alert = host.getAlertProxy("probe", "mapper", std::string("room1"));
    for (int i = 0; i < 1000; ++i) {
        host.log(zobase::LL_INFO, "mapper", instance, "line " + std::to_string(i));
        // Even steps schedule and odd ones cancel, which gives 500 of each over 1000 steps.
        if (i % 2 == 0) {
            alert->schedule();
        } else {
            alert->cancel();
        }
    }
    // Stops the test if fewer lines were kept, because the next check reads index 2.
    ASSERT_EQ(host.logLines().size(), 3u);
    EXPECT_EQ(host.logLines()[2].text, "line 2");
    EXPECT_EQ(host.logLineCount(), 1000u);
    EXPECT_EQ(host.alertEvents().size(), 2u);
    EXPECT_EQ(host.alertCounts().at("probe").scheduled, 500u);
    EXPECT_EQ(host.alertCounts().at("probe").cancelled, 500u);
    ASSERT_EQ(listener.lines.size(), 1000u);
    EXPECT_EQ(listener.lines.back(), "line 999");
    EXPECT_EQ(listener.schedules, 500);
}

TEST(ReferenceHostClock, MonotonicIsVirtualAndOtherClocksAreReal) {
    namespace vclock = refhost::virtualclock;
    vclock::enable();
    // 42 seconds and 5 nanoseconds. Adding 1500 ms must carry into the seconds: 43 s and 500000005
    // ns.
    vclock::setNs(42LL * 1000000000LL + 5);
    timespec now = {};
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
    EXPECT_EQ(now.tv_sec, 42);
    EXPECT_EQ(now.tv_nsec, 5);
    vclock::advanceMs(1500);
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
    EXPECT_EQ(now.tv_sec, 43);
    EXPECT_EQ(now.tv_nsec, 500000005);
    EXPECT_EQ(vclock::nowNs(), 43500000005LL);
    EXPECT_THROW(vclock::advanceNs(-1), std::invalid_argument);
    // A millisecond is a million nanoseconds, so this step is about a thousand times too large for
    // a long long. It must be refused before anything changes, which the next check confirms for
    // both rejected steps.
    EXPECT_THROW(vclock::advanceMs(LLONG_MAX / 1000), std::out_of_range);
    EXPECT_EQ(vclock::nowNs(), 43500000005LL);

    timespec wall = {};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &wall), 0);
    const long long drift = static_cast<long long>(wall.tv_sec) - static_cast<long long>(std::time(nullptr));
    // The two readings are taken one after the other and may fall on either side of a full second,
    // so a small difference is allowed.
    EXPECT_LE(drift < 0 ? -drift : drift, 2);
    EXPECT_EQ(clock_gettime(static_cast<clockid_t>(12345), &wall), -1); // the kernel's answer
}

// Where time_t has 32 bits, an instant beyond it is an error, never a wrapped time.
TEST(ReferenceHostClock, InstantBeyondTimeTIsReportedNotWrapped) {
    namespace vclock = refhost::virtualclock;
    vclock::enable();
    const long long saved = vclock::nowNs();
    // Three billion seconds exceed the 2147483647 that a signed 32-bit time_t can hold, while the
    // total in nanoseconds still fits a long long.
    const long long ns = 3000000000LL * 1000000000LL + 7;
    vclock::setNs(ns);
    timespec now = {};
    // Cleared so that an old error code cannot pass for the one expected below.
    errno = 0;
    const int result = clock_gettime(CLOCK_MONOTONIC, &now);
    // Restored before the checks, because a failing ASSERT returns at once and would leave later
    // tests with the distant time.
    vclock::setNs(saved);
    // A wide time_t must give back the exact instant to the nanosecond; a narrow one must fail
    // with EOVERFLOW.
    if (sizeof(time_t) >= sizeof(long long)) {
        ASSERT_EQ(0, result);
        EXPECT_EQ(ns, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    } else {
        EXPECT_EQ(-1, result);
        EXPECT_EQ(EOVERFLOW, errno);
    }
}

TEST(ReferenceHostClock, ExecutableExportsItsClockGettime) {
    // What a library opened with dlopen binds to: the executable's definition.
    void* bound = dlsym(RTLD_DEFAULT, "clock_gettime");
    // The default search begins with the executable, but finds its definition only if the symbol
    // is exported; otherwise it would go on to the C library's.
    EXPECT_EQ(bound, reinterpret_cast<void*>(&clock_gettime));
    // RTLD_NEXT searches the objects after this one, so it yields the C library's function, which
    // has to exist and be a different one.
    void* libc = dlsym(RTLD_NEXT, "clock_gettime");
    EXPECT_NE(libc, nullptr);
    EXPECT_NE(libc, bound);
}

} // namespace
} // namespace fwtest
