// With write recording off, a cycle on the reference host allocates nothing:
// neither the base's copies nor the host's lock, unlock and setValue.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "FrameworkSupport.h"

namespace fwtest {
namespace {

TEST(CycleAllocation, RecordingOffCyclesAllocateNothing) {
    LogicConfig config = emptyConfig();
    refhost::Manager host;
    host.store().add(describe("in"));
    host.store().add(describe("in.ll", zobase::T_LONGLONG));
    host.store().add(describe("out"));
    put(instanceSection(config).variables, "a", declare("a", std::string("in"), std::string("out")));
    put(instanceSection(config).variables, "b", declare("b", std::string("in.ll")));
    put(config.section.variables, "g", declare("g", {}, std::string("out")));
    TestLogic logic(config, host);
    int step = 0;
    logic.body = [&step](TestLogic& self) { self.getGlobalVariablePtr("g")->set(zobase::Variant(++step)); };
    logic.firstCalls.reserve(200);  // the test logic's own journal must not count
    host.store().setRecordWrites(false);
    logic.callLogic();  // first cycle: values settle into their alternatives

    AllocationCounter::start();
    for (int i = 0; i < 100; ++i) {
        host.store().find("in")->hostWrite(zobase::Variant(i));
        logic.callLogic();
    }
    EXPECT_EQ(AllocationCounter::stop(), 0u);
    EXPECT_EQ(host.store().find("out")->current(), zobase::Variant(101));
    EXPECT_EQ(host.store().find("a")->current(), zobase::Variant(99));

    // The counter does see allocations: recording on makes the writes allocate.
    host.store().setRecordWrites(true);
    AllocationCounter::start();
    logic.callLogic();
    EXPECT_GT(AllocationCounter::stop(), 0u);
}

} // namespace
} // namespace fwtest
