/*
 * Runs the recorder for two cycles on a file that already has a row, then compares whole files, so
 * header, row format and rollover are checked byte for byte.
 */
#include <gtest/gtest.h>

#include "SimulatorProcess.h"
#include "gateway/TrendRecorder.h"

namespace {

TEST(TrendRecorder, RowsAreAppendedAndTheFileMovesAsidePastItsLimit) {
    simtest::TemporaryDirectory directory;
    const std::string path = directory.file("record.csv");
    simtest::writeFile(path, "time,clock_s,a,\"b,c\"\n2026-01-01T00:00:00.000Z,1.000000000,1,\n");
    {
        // An existing record is appended to, its header kept.
        korvanegw::TrendRecorder recorder(path, {"a", "b,c"}, 100);
        // 2000000001 ns becomes clock_s 2.000000001; the second argument is milliseconds since
        // 1970, written as UTC.
        recorder.beginCycle(2000000001LL, 1766620800123LL);
        recorder.set(1, "-5");
        ASSERT_TRUE(recorder.endCycle());
        EXPECT_EQ(
            "time,clock_s,a,\"b,c\"\n2026-01-01T00:00:00.000Z,1.000000000,1,\n"
            "2025-12-25T00:00:00.123Z,2.000000001,,-5\n",
            simtest::readFile(path));
        recorder.beginCycle(3000000000LL, 1766620801123LL);
        // Column 1 is not set in this cycle and comes out empty: the -5 is not carried over. The
        // file holds 102 bytes by now; it had 61 at the start.
        recorder.set(0, "7");
        ASSERT_TRUE(recorder.endCycle()); // past 100 bytes before this row: it starts a new file
    }
    EXPECT_EQ(
        "time,clock_s,a,\"b,c\"\n2026-01-01T00:00:00.000Z,1.000000000,1,\n"
        "2025-12-25T00:00:00.123Z,2.000000001,,-5\n",
        simtest::readFile(path + ".1"));
    EXPECT_EQ("time,clock_s,a,\"b,c\"\n2025-12-25T00:00:01.123Z,3.000000000,7,\n", simtest::readFile(path));
}

} // namespace
