#include <gtest/gtest.h>

#include "gateway/TwinWatch.h"

using korvanegw::RunIdentity;
using korvanegw::TwinWatch;

namespace {

// Host and process id are the same for all these runs, so the verdict can rest only on start time
// and id.
RunIdentity run(const std::string& id, long long startedMs) {
    RunIdentity r;
    r.id = id;
    r.host = "gw";
    r.pid = 42;
    r.startedMs = startedMs;
    return r;
}

} // namespace

// Both sides of a pair must reach opposite verdicts, or both (or neither) would give way.
TEST(TwinWatch, TheNewerOfTwoRunsKeepsTheTopicOnBothSides) {
    struct Case {
        RunIdentity a, b;
        bool aIsNewer;
    } cases[] = {
        {run("aaaa", 2000), run("bbbb", 1000), true},
        {run("aaaa", 1000), run("bbbb", 2000), false},
        {run("aaaa", 1000), run("bbbb", 1000), false}, // a tie: the larger id is newer
        {run("cccc", 1000), run("bbbb", 1000), true},
    };
    for (const Case& c : cases) {
        TwinWatch a(c.a), b(c.b);
        RunIdentity seen;
        EXPECT_EQ(a.judge(b.payload(), seen, 2000),
                  c.aIsNewer ? TwinWatch::Verdict::OLDER : TwinWatch::Verdict::NEWER)
            << c.a.id << " judging " << c.b.id;
        EXPECT_EQ(seen.id, c.b.id);
        EXPECT_EQ(b.judge(a.payload(), seen, 2000),
                  c.aIsNewer ? TwinWatch::Verdict::NEWER : TwinWatch::Verdict::OLDER)
            << c.b.id << " judging " << c.a.id;
        EXPECT_EQ(a.judge(a.payload(), seen, 2000), TwinWatch::Verdict::OWN);
    }
}

TEST(TwinWatch, AnnouncementsItCannotReadAreNoTwin) {
    TwinWatch self(run("aaaa", 1000));
    for (const char* payload :
         {"", "online", "{}", "[1]", "{\"run\":1,\"started\":5}", "{\"run\":\"bbbb\"}",
          "{\"run\":\"bbbb\",\"started\":\"later\"}", "{\"run\":\"bbbb\",\"started\":1.5}", "\xff\xfe{",
          "{\"run\":\"bbbb\",\"started\":99999999999999999999999}"}) {
        RunIdentity seen;
        EXPECT_EQ(self.judge(payload, seen, 2000), TwinWatch::Verdict::UNREADABLE) << payload;
    }
}

TEST(TwinWatch, EachProcessHasARunOfItsOwn) {
    RunIdentity one = TwinWatch::thisRun(), two = TwinWatch::thisRun();
    EXPECT_EQ(one.id.size(), 32u);
    EXPECT_NE(one.id, two.id);
    EXPECT_GT(one.startedMs, 0);
    TwinWatch a(one);
    RunIdentity seen;
    EXPECT_NE(a.judge(TwinWatch(two).payload(), seen, two.startedMs), TwinWatch::Verdict::OWN);
}

// A retained announcement any client could leave, dated in the year 5138,
// would stop every run for good: beyond the clock's skew it never wins.
TEST(TwinWatch, ARunDatedAfterNowIsNoNewerTwin) {
    const long long nowMs = 1767225600000LL; // 2026-01-01
    TwinWatch self(run("aaaa", nowMs - 1000));
    const struct {
        long long startedMs;
        TwinWatch::Verdict verdict;
    } cases[] = {
        {nowMs + TwinWatch::CLOCK_SKEW_MS, TwinWatch::Verdict::NEWER}, // a host whose clock is a little ahead
        {nowMs + TwinWatch::CLOCK_SKEW_MS + 1, TwinWatch::Verdict::FUTURE},
        {99999999999999LL, TwinWatch::Verdict::FUTURE}, // the year 5138
    };
    for (const auto& c : cases) {
        RunIdentity seen;
        EXPECT_EQ(self.judge(TwinWatch(run("bbbb", c.startedMs)).payload(), seen, nowMs), c.verdict)
            << c.startedMs;
    }
}
