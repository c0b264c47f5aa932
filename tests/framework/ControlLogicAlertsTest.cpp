// The alert handles a logic obtains at construction and the six operations
// that schedule or cancel them by id.
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "FrameworkSupport.h"
#include "zobase/src/Exception.h"

namespace fwtest {
namespace {

using refhost::AlertEvent;

// Both operations throw std::domain_error with a text of their own, so a test can tell that the
// exception came out of the handle and which call raised it.
class FailingProxy : public zobase::IAlertProxy {
public:
    void schedule() override { throw std::domain_error("schedule refused"); }
    void cancel() override { throw std::domain_error("cancel refused"); }
};

// Refuses the instance handle of one id only, and hands out a throwing handle
// for another, so the null and the pass-through cases can be told apart.
class AlertHost : public testhost::Manager {
public:
    // Notes each request before choosing an answer, as id@instance or, for a global request, id@-.
    // Requests answered with null are therefore in the list too.
    zobase::IAlertProxy* getAlertProxy(const std::string& alertId, const std::string& logicName,
                                       const boost::optional<std::string>& instanceName) override {
        requests.push_back(alertId + (instanceName ? "@" + *instanceName : std::string("@-")));
        // The instance name is part of the condition: a global request for the same id goes on to
        // Manager and gets a working handle. The logic then holds null in one map and a live
        // handle in the other.
        if (alertId == "nullInInstance" && instanceName) {
            return nullptr;
        }
        if (alertId == "failing") {
            return &failing;
        }
        return Manager::getAlertProxy(alertId, logicName, instanceName);
    }
    std::vector<std::string> requests;
    FailingProxy failing;
};

typedef void (zobase::zologic::ControlLogicBase::*AlertOperation)(const std::string&);

class AlertsTest : public ::testing::Test {
protected:
    // The refusal has to be in place before TestLogic is constructed, because the constructor is
    // where handles are requested. The ids both and nullInInstance are in the two sections, the
    // others in one.
    AlertsTest() : config(emptyConfig()) {
        instanceSection(config).alerts = {"both", "onlyInstance", "nullInInstance", "failing"};
        config.section.alerts = {"both", "onlyGlobal", "nullInInstance", "refusedGlobal"};
        host.refuseAlert("refusedGlobal");
        logic.reset(new TestLogic(config, host));
    }

    LogicConfig config;
    AlertHost host;
    // Declared last and so destroyed first, while the host that owns the failing handle still
    // exists.
    std::unique_ptr<TestLogic> logic;
};

// The fixture lists the ids unsorted, but they are requested sorted, so failing comes before
// nullInInstance and onlyInstance. Eight requests yield five handles from Manager: failing and the
// instance request for nullInInstance are answered in AlertHost, and refusedGlobal is refused.
// Construction alone schedules and cancels nothing.
TEST_F(AlertsTest, HandlesAreObtainedInstanceFirstInIdOrder) {
    const std::vector<std::string> expected = {"both@room1",         "failing@room1",  "nullInInstance@room1",
                                               "onlyInstance@room1", "both@-",         "nullInInstance@-",
                                               "onlyGlobal@-",       "refusedGlobal@-"};
    EXPECT_EQ(host.requests, expected);
    EXPECT_TRUE(host.alertEvents().empty());
    std::vector<std::string> handedOut;
    for (const auto& proxy : host.alertProxies()) {
        handedOut.push_back(proxy->id() + "@" + (proxy->instance() ? *proxy->instance() : "-"));
    }
    const std::vector<std::string> expectedHandles = {"both@room1", "onlyInstance@room1", "both@-",
                                                      "nullInInstance@-", "onlyGlobal@-"};
    EXPECT_EQ(handedOut, expectedHandles);
}

// One call and its outcome. A nonempty errorText means an exception; otherwise an empty owner
// means a silent return, and a filled one means a single new event.
struct AlertCase {
    const char* name;
    AlertOperation operation;
    std::string id;
    // The event expected in the journal: kind and whose handle ("-" global);
    // an empty owner expects no event, and a text expects an exception.
    AlertEvent::Kind kind;
    std::string owner;
    std::string errorText;
    std::string signature;
};

// Runs the rows on one logic and one host, so events pile up and each row compares against the
// count taken just before its call. For example, scheduleAlert with onlyGlobal misses the instance
// map, finds the global handle and adds one event with no instance name, which is compared as "-".
TEST_F(AlertsTest, EachOperationActsOnItsMapOrThrows) {
    using Base = zobase::zologic::ControlLogicBase;
    // Appended for the two instance operations alone; the messages of the global and the either
    // operations stop at the logic name.
    const std::string instanceMissing = " in logic mapper1 (instance: room1)";
    const std::string sig = "void zobase::zologic::ControlLogicBase::";
    // Ids match exactly: Both does not find both, and an empty id is searched for like another,
    // which leaves two spaces in the message.
    const AlertCase cases[] = {
        {"instance schedule", &Base::scheduleInstanceAlert, "both", AlertEvent::SCHEDULE, "room1", "", ""},
        {"instance cancel", &Base::cancelInstanceAlert, "onlyInstance", AlertEvent::CANCEL, "room1", "", ""},
        {"global schedule of shared id", &Base::scheduleGlobalAlert, "both", AlertEvent::SCHEDULE, "-", "",
         ""},
        {"global cancel", &Base::cancelGlobalAlert, "onlyGlobal", AlertEvent::CANCEL, "-", "", ""},
        {"either prefers instance", &Base::scheduleAlert, "both", AlertEvent::SCHEDULE, "room1", "", ""},
        {"either cancel prefers instance", &Base::cancelAlert, "both", AlertEvent::CANCEL, "room1", "", ""},
        {"either falls back to global", &Base::scheduleAlert, "onlyGlobal", AlertEvent::SCHEDULE, "-", "",
         ""},
        {"either cancel falls back", &Base::cancelAlert, "onlyGlobal", AlertEvent::CANCEL, "-", "", ""},
        // A null handle is no error, and the global handle of the id is not used instead.
        {"either on null instance handle", &Base::scheduleAlert, "nullInInstance", AlertEvent::SCHEDULE, "",
         "", ""},
        {"either cancel on null handle", &Base::cancelAlert, "nullInInstance", AlertEvent::CANCEL, "", "",
         ""},
        {"instance null handle", &Base::scheduleInstanceAlert, "nullInInstance", AlertEvent::SCHEDULE, "", "",
         ""},
        {"global null handle", &Base::cancelGlobalAlert, "refusedGlobal", AlertEvent::CANCEL, "", "", ""},
        {"either on refused global", &Base::scheduleAlert, "refusedGlobal", AlertEvent::SCHEDULE, "", "", ""},
        {"instance schedule of global id", &Base::scheduleInstanceAlert, "onlyGlobal", AlertEvent::SCHEDULE,
         "", "Unable to find instance alert with id:  = onlyGlobal" + instanceMissing,
         sig + "scheduleInstanceAlert(const std::string&)"},
        {"instance cancel of global id", &Base::cancelInstanceAlert, "refusedGlobal", AlertEvent::CANCEL, "",
         "Unable to find instance alert with id:  = refusedGlobal" + instanceMissing,
         sig + "cancelInstanceAlert(const std::string&)"},
        {"global schedule of instance id", &Base::scheduleGlobalAlert, "onlyInstance", AlertEvent::SCHEDULE,
         "", "Unable to find global alert with id:  = onlyInstance in logic mapper1",
         sig + "scheduleGlobalAlert(const std::string&)"},
        {"global cancel of unknown", &Base::cancelGlobalAlert, "Both", AlertEvent::CANCEL, "",
         "Unable to find global alert with id:  = Both in logic mapper1",
         sig + "cancelGlobalAlert(const std::string&)"},
        {"either schedule of unknown", &Base::scheduleAlert, "nowhere", AlertEvent::SCHEDULE, "",
         "Neither global nor instance alert found with id:  = nowhere in logic mapper1",
         sig + "scheduleAlert(const std::string&)"},
        {"either cancel of empty id", &Base::cancelAlert, "", AlertEvent::CANCEL, "",
         "Neither global nor instance alert found with id:  =  in logic mapper1",
         sig + "cancelAlert(const std::string&)"},
    };
    for (const AlertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = host.alertEvents().size();
        // unique_ptr has no ->* operator, so the member pointer is applied to a plain reference.
        TestLogic& bound = *logic;
        if (!c.errorText.empty()) {
            EXPECT_TRUE(throwsWith<zobase::zologic::AlertNotFoundException>(
                [&] { (bound.*c.operation)(c.id); }, c.signature, c.errorText));
            EXPECT_EQ(host.alertEvents().size(), before);
            continue;
        }
        (bound.*c.operation)(c.id);
        if (c.owner.empty()) {
            EXPECT_EQ(host.alertEvents().size(), before);
            continue;
        }
        // Fatal on a mismatch, since the next line reads the last event, which could be an older
        // one or none at all.
        ASSERT_EQ(host.alertEvents().size(), before + 1);
        const AlertEvent& event = host.alertEvents().back();
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.alertId, c.id);
        EXPECT_EQ(event.logicName, "mapper1");
        EXPECT_EQ(event.instanceName ? *event.instanceName : std::string("-"), c.owner);
    }
}

// Calls are not filtered by what is already scheduled: a cancel without a schedule and a second
// schedule in a row both reach the handle, giving four events for four calls.
TEST_F(AlertsTest, EveryCallIsForwardedAsItComes) {
    logic->cancelAlert("onlyInstance"); // never scheduled: still forwarded
    logic->scheduleAlert("onlyInstance");
    logic->scheduleAlert("onlyInstance");
    logic->scheduleGlobalAlert("onlyGlobal");
    std::vector<std::pair<AlertEvent::Kind, std::string>> seen;
    for (const AlertEvent& event : host.alertEvents()) {
        seen.emplace_back(event.kind, event.alertId);
    }
    const std::vector<std::pair<AlertEvent::Kind, std::string>> expected = {
        {AlertEvent::CANCEL, "onlyInstance"},
        {AlertEvent::SCHEDULE, "onlyInstance"},
        {AlertEvent::SCHEDULE, "onlyInstance"},
        {AlertEvent::SCHEDULE, "onlyGlobal"}};
    EXPECT_EQ(seen, expected);
}

// The id is found in the instance map, so the exception comes from the handle and must arrive with
// its type and text, not turned into an AlertNotFoundException.
TEST_F(AlertsTest, HandleExceptionsPassThrough) {
    try {
        logic->scheduleAlert("failing");
        FAIL() << "no exception";
    } catch (const std::domain_error& error) {
        EXPECT_STREQ(error.what(), "schedule refused");
    }
    EXPECT_THROW(logic->cancelInstanceAlert("failing"), std::domain_error);
}

} // namespace
} // namespace fwtest
