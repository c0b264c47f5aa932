// The bundled default scenario, run by the real executable against the real
// plug-in, compared with the trace worked out by hand from the mapper's rules
// (1 s cycles, smooth.delta 5, smooth.period 5: a step is due once more than
// 5 s have passed since the last one, so every 6 s while smoothing).
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"

using namespace simtest;

namespace {

struct Csv {
    std::vector<std::string> header;
    std::map<std::string, std::vector<long long>> columns;
    std::vector<std::string> times;
};

Csv parseCsv(const std::string& text) {
    Csv csv;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::istringstream head(line);
    for (std::string field; std::getline(head, field, ',');) {
        csv.header.push_back(field);
    }
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string field;
        for (std::size_t i = 0; std::getline(row, field, ','); ++i) {
            if (i == 0) {
                csv.times.push_back(field);
            } else {
                csv.columns[csv.header.at(i)].push_back(std::stoll(field));
            }
        }
    }
    return csv;
}

struct Segment {
    int from;
    int to; // inclusive
    long long value;
};

void expectSegments(const Csv& csv, const std::string& column, std::vector<Segment> segments) {
    SCOPED_TRACE(column);
    const std::vector<long long>& values = csv.columns.at(column);
    ASSERT_EQ(values.size(), 240u);
    int covered = 0;
    for (const Segment& s : segments) {
        ASSERT_EQ(s.from, covered) << "segments must tile the run";
        for (int t = s.from; t <= s.to; ++t) {
            EXPECT_EQ(values[static_cast<std::size_t>(t)], s.value) << "at t = " << t << " s";
        }
        covered = s.to + 1;
    }
    EXPECT_EQ(covered, 240);
}

} // namespace

TEST(DefaultScenario, TraceMatchesTheHandWorkedValues) {
    ProcessResult run = runSimulator({});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    Csv csv = parseCsv(run.out);
    EXPECT_EQ(csv.header,
              (std::vector<std::string>{"time_s", "sensor.room1.t", "room1.t.out", "sensor.room1.err",
                                        "room1.t.out.err", "room1.value.mode"}));
    ASSERT_EQ(csv.times.size(), 240u);
    EXPECT_EQ(csv.times.front(), "0");
    EXPECT_EQ(csv.times.back(), "239");

    expectSegments(
        csv, "room1.t.out",
        {
            {0, 5, 170}, // start value; the smoothing clock has not run out yet
            {6, 23, 195}, // start-up jump straight to the target 200 - 5
            {24, 29, 200}, // sensor 230 at 20 s: target 225, steps of 5 every 6 s
            {30, 35, 205},   {36, 41, 210},   {42, 47, 215},   {48, 53, 220},   {54, 65, 225},
            {66, 71, 220}, // sensor 190 at 62 s: target 185, stepping down
            {72, 77, 215},   {78, 99, 185}, // error 3 at 75 s: the next step lands on the target
            {100, 119, 160}, // manual value mode
            {120, 131, 205}, // back to follow: first step lands on 210 - 5 at once
            {132, 137, 210}, // sensor 240 at 130 s: target 235
            {138, 159, 215}, // hold from 140 s keeps 215
            {160, 165, 220}, // follow again: rate-limited from the held value
            {166, 171, 225}, {172, 177, 230}, {178, 189, 235}, {190, 207, 260}, // forced; the mapper's writes do not reach it
            {208, 213, 255}, // unforced at 205 s: steps down from the forced value
            {214, 219, 250}, {220, 225, 245}, {226, 231, 240}, {232, 239, 235},
        });
    expectSegments(csv, "room1.t.out.err", {{0, 74, 0}, {75, 179, 3}, {180, 239, 0}});
    expectSegments(csv, "sensor.room1.err", {{0, 74, 0}, {75, 179, 3}, {180, 239, 0}});
    expectSegments(csv, "sensor.room1.t",
                   {{0, 19, 200}, {20, 61, 230}, {62, 109, 190}, {110, 129, 210}, {130, 239, 240}});
    expectSegments(csv, "room1.value.mode",
                   {{0, 99, 0}, {100, 119, 1}, {120, 139, 0}, {140, 159, 2}, {160, 239, 0}});

    // With the trace on standard output the summary goes to standard error.
    EXPECT_NE(run.err.find("ran 240 cycles of 1 s"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("alerts:        1 handle, 0 scheduled, 0 cancelled"), std::string::npos)
        << run.err;
}

TEST(DefaultScenario, CsvFileHoldsTheSameTraceAndStdoutTheSummary) {
    TemporaryDirectory dir;
    ProcessResult toStdout = runSimulator({"--quiet"});
    ASSERT_EQ(toStdout.exitStatus, 0) << toStdout.err;
    EXPECT_EQ(toStdout.err, "");
    ProcessResult toFile = runSimulator({"--csv", dir.file("trace.csv")});
    ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
    EXPECT_EQ(readFile(dir.file("trace.csv")), toStdout.out);
    EXPECT_NE(toFile.out.find("trace:         " + dir.file("trace.csv")), std::string::npos) << toFile.out;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"trace.csv"});
}

TEST(DefaultScenario, ExportedRemoteFollowsTheOutput) {
    TemporaryDirectory dir;
    writeFile(dir.file("scenario.json"), R"({
        "period": 0.5, "cycles": 40,
        "record": ["room1.t.out", "bus.room1.t", "room1.t.in"],
        "events": [{"at": 3, "set": "sensor.room1.t", "value": "260"},
                   {"at": 4.5, "set": "room1.smooth", "value": 0}]
    })");
    ProcessResult run = runSimulator({"--quiet", "--scenario", dir.file("scenario.json")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    Csv csv = parseCsv(run.out);
    ASSERT_EQ(csv.times.size(), 40u);
    EXPECT_EQ(csv.times[3], "1.5");
    EXPECT_EQ(csv.columns["bus.room1.t"], csv.columns["room1.t.out"]);
    for (std::size_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(csv.times[i]);
        // The import copies the sensor in before each cycle.
        EXPECT_EQ(csv.columns["room1.t.in"][i], i < 6 ? 200 : 260);
        // Half-second cycles: the first smoothing step is due at 5.5 s; smoothing
        // switched off at 4.5 s gives input + calibration at once.
        EXPECT_EQ(csv.columns["room1.t.out"][i], i < 9 ? 170 : 255);
    }
}
