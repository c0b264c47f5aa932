// korvane-sim trend: what a recording holds, its form guessed or read with a
// scenario's trend, and the refusals the replay would give, located.
#include <gtest/gtest.h>

#include <string>

#include "SimulatorProcess.h"

using namespace simtest;

namespace {

// The mapping of one recorded point, shared by the two cases that pass a scenario. It stands as
// the value of "room" under "points", which is why their reports say "room -> sensor.room1.t".
const char* const POINT = R"({"variable": "sensor.room1.t", "scale": 10})";

// Each case writes one export, runs the trend command on it and compares the whole report, so a
// changed word or space in the output fails here. The report goes to standard output even when the
// command refuses the recording, and the exit status tells the two outcomes apart.
TEST(TrendCommand, DescribesEachFileAsItIsRead) {
    // The expected times follow from the rows. 1792060800000 ms is 2026-10-15 10:40:00 UTC and the
    // next Grafana row is 60000 ms later, hence a span of 60 s; 12:40 at +02:00 is the same
    // instant. In the grouped case b's row comes first in the file, but a's is 30 s earlier, so
    // a's is 0 s and b stands at 30 s. A column's own range leaves out its empty cells: "other" is
    // empty at 0 s and so runs from 10 s to 20 s.
    const struct {
        // Names the case in a failure message; the command never sees it.
        const char* form;
        // Written byte for byte, line ends included: both Grafana exports stop without a final
        // newline, so their last row must be read all the same.
        std::string file;
        // A JSON object without a "file" key, which the loop adds. It needs at least one key of
        // its own, because the added text ends in a comma.
        std::string trend; // a scenario's, or none: the form is guessed
        // 2 stands in two cases. The row out of time order stops the reading, so that report
        // counts 2 rows of 3; the bad cells do not, so all 4 rows are counted and both cells are
        // listed. A text cell alone is no refusal when the form is guessed: "unavailable" in the
        // first case exits 0.
        int exitStatus;
        std::string report; // FILE stands for the file's path
    } cases[] = {
        {"canonical, seconds, a text", "time,room,other\n0,19.5,\n10,unavailable,1\n20,20,2\n", "", 0,
         "file:      FILE\n"
         "read as:   the canonical wide form (guessed from its first rows)\n"
         "header:    line 1: time,room,other\n"
         "dialect:   delimiter \",\", decimal \".\"\n"
         "times:     numbers of seconds (unit s)\n"
         "layout:    wide, time the first column\n"
         "order:     in time order (\"order\": \"time\")\n"
         "rows:      3\n"
         "span:      20 s, from 0 s to 20 s\n"
         "columns (2):\n"
         "  room: 2 numbers from 19.5 to 20, 1 text (\"unavailable\" \u00d71); 0 s to 20 s\n"
         "  other: 2 numbers from 1 to 2, 1 empty; 10 s to 20 s\n"},
        {"Grafana, epoch milliseconds, no line end",
         "\"Time\",\"room\"\n1792060800000,19.5\n1792060860000,20", "", 0,
         "file:      FILE\n"
         "read as:   the preset \"grafana\" (guessed from its first rows)\n"
         "header:    line 1: \"Time\",\"room\"\n"
         "dialect:   delimiter \",\", decimal \".\"\n"
         "times:     numbers of milliseconds (unit ms)\n"
         "layout:    wide, time \"Time\"\n"
         "order:     in time order (\"order\": \"time\")\n"
         "rows:      2\n"
         "span:      60 s, from 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"
         "columns (1):\n"
         "  room: 2 numbers from 19.5 to 20; 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"},
        {"';', decimal commas and units after lines before the header",
         "Export\n\nTimestamp;Value\n2026-10-15T12:40:00+02:00;19,5 \u00b0C\n2026-10-15T12:41:00+02:00;21 \u00b0C\n", "",
         0,
         "file:      FILE\n"
         "read as:   the building-management layout with ISO 8601 times (guessed from its first rows)\n"
         "header:    line 3: Timestamp;Value\n"
         "dialect:   delimiter \";\", decimal \",\", the header is the first line that names the time column, "
         "values may end in \"\u00b0C\"\n"
         "times:     ISO 8601 timestamps with their offset\n"
         "layout:    wide, time \"Timestamp\"\n"
         "order:     in time order (\"order\": \"time\")\n"
         "rows:      2 (lines passed over: 2 before the header)\n"
         "span:      60 s, from 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"
         "columns (1):\n"
         "  Value: 2 numbers from 19.5 to 21; 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"},
        {"home-assistant, two entities grouped: each entity's rows as written, 0 s the earliest row",
         "entity_id,state,last_changed\nb,3,2026-10-15T10:40:30Z\na,1,2026-10-15T10:40:00Z\n"
         "a,2,2026-10-15T10:41:00Z\n",
         "", 0,
         "file:      FILE\n"
         "read as:   the preset \"home-assistant\" (guessed from its first rows)\n"
         "header:    line 1: entity_id,state,last_changed\n"
         "dialect:   delimiter \",\", decimal \".\"\n"
         "times:     ISO 8601 timestamps with their offset\n"
         "layout:    long, time \"last_changed\", point \"entity_id\", value \"state\"\n"
         "order:     grouped per point, merged by time (\"order\": \"grouped\")\n"
         "rows:      3\n"
         "span:      60 s, from 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"
         "points (2):\n"
         "  b: 1 number all 3; 2026-10-15 10:40:30 UTC (30 s) to 2026-10-15 10:40:30 UTC (30 s)\n"
         "  a: 2 numbers from 1 to 2; 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"},
        {"home-assistant, a row earlier than the one before it of its entity",
         "entity_id,state,last_changed\nb,3,2026-10-15T10:40:30Z\na,1,2026-10-15T10:40:00Z\n"
         "a,2,2026-10-15T10:39:00Z\n",
         "", 2,
         "file:      FILE\n"
         "read as:   the preset \"home-assistant\" (guessed from its first rows)\n"
         "header:    line 1: entity_id,state,last_changed\n"
         "dialect:   delimiter \",\", decimal \".\"\n"
         "times:     ISO 8601 timestamps with their offset\n"
         "layout:    long, time \"last_changed\", point \"entity_id\", value \"state\"\n"
         "order:     grouped per point, merged by time (\"order\": \"grouped\")\n"
         "rows:      2\n"
         "span:      30 s, from 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:40:30 UTC (30 s)\n"
         "points (2):\n"
         "  b: 1 number all 3; 2026-10-15 10:40:30 UTC (30 s) to 2026-10-15 10:40:30 UTC (30 s)\n"
         "  a: 1 number all 1; 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:40:00 UTC (0 s)\n"
         "not read to its end:\n"
         "  FILE:4:5: the row's time 2026-10-15T10:39:00Z is earlier than the row before it "
         "(2026-10-15T10:40:00Z), of the same point \"a\"; each point's rows stand in time order\n"},
        {"Grafana's series to rows, newest first",
         "\"Time\",\"Metric\",\"Value\"\n1792060860000,room,20\n1792060800000,room,19.5", "", 0,
         "file:      FILE\n"
         "read as:   the preset \"grafana-series-to-rows\" (guessed from its first rows)\n"
         "header:    line 1: \"Time\",\"Metric\",\"Value\"\n"
         "dialect:   delimiter \",\", decimal \".\"\n"
         "times:     numbers of milliseconds (unit ms)\n"
         "layout:    long, time \"Time\", point \"Metric\", value \"Value\"\n"
         "order:     newest first, read from the end (\"order\": \"newest-first\")\n"
         "rows:      2\n"
         "span:      60 s, from 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"
         "points (1):\n"
         "  room: 2 numbers from 19.5 to 20; 2026-10-15 10:40:00 UTC (0 s) to 2026-10-15 10:41:00 UTC (60 s)\n"},
        {"a scenario's trend: every bad cell, located", "time,room\n0,20\n1,n/a\n2,21\n3,-\n",
         std::string(R"({"points": {"room": )") + POINT + "}}", 2,
         "file:      FILE\n"
         "read as:   the trend of SCENARIO\n"
         "header:    line 1: time,room\n"
         "dialect:   delimiter \",\", decimal \".\"\n"
         "times:     numbers of seconds (unit s)\n"
         "layout:    wide, time the first column\n"
         "order:     in time order (\"order\": \"time\")\n"
         "rows:      4\n"
         "span:      3 s, from 0 s to 3 s\n"
         "columns (1):\n"
         "  room -> sensor.room1.t: 2 numbers from 20 to 21, 2 texts (\"n/a\" \u00d71, \"-\" \u00d71); 0 s to 3 s\n"
         "the replay refuses it:\n"
         "  FILE:3:3: \"n/a\" is not a number, and the scenario names no meaning for it for the point \"room\" "
         "(give it under \"texts\")\n"
         "  FILE:5:3: \"-\" is not a number, and the scenario names no meaning for it for the point \"room\" "
         "(give it under \"texts\")\n"
         "  (the replay stops at the first)\n"},
        {"a scenario's trend that reads", "time,room\n0,20\n1,21\n",
         std::string(R"({"points": {"room": )") + POINT + "}}", 0,
         "file:      FILE\n"
         "read as:   the trend of SCENARIO\n"
         "header:    line 1: time,room\n"
         "dialect:   delimiter \",\", decimal \".\"\n"
         "times:     numbers of seconds (unit s)\n"
         "layout:    wide, time the first column\n"
         "order:     in time order (\"order\": \"time\")\n"
         "rows:      2\n"
         "span:      1 s, from 0 s to 1 s\n"
         "columns (1):\n"
         "  room -> sensor.room1.t: 2 numbers from 20 to 21; 0 s to 1 s\n"
         "the replay takes it: every mapped cell reads\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        TemporaryDirectory dir;
        // The name is the same in every case and so gives no hint of the form; the guess has to
        // come from the content.
        const std::string file = dir.file("export.csv");
        writeFile(file, c.file);
        std::vector<std::string> arguments = {"trend", file};
        const std::string scenario = dir.file("s-scenario.json");
        // Without a trend no --scenario is passed, which is what makes the command guess.
        if (!c.trend.empty()) {
            std::string trend = c.trend;
            // Index 1 is just behind the opening brace, so {"points": ...} becomes {"file":
            // "other.csv", "points": ...}. No other.csv is ever written, so a command that went to
            // the scenario's file could not give the expected report.
            trend.insert(1, R"("file": "other.csv", )"); // the command line's file is read instead
            writeFile(scenario, R"({"period": 1, "record": ["sensor.room1.t"], "trend": )" + trend + "}");
            arguments.insert(arguments.end(), {"--scenario", scenario});
        }
        std::string expected = c.report;
        // The paths are known only once the directory exists, so they are filled in here. A report
        // that names no SCENARIO passes the first round unchanged.
        for (const auto& name : {std::make_pair(std::string("SCENARIO"), scenario), std::make_pair(std::string("FILE"), file)}) {
            // The search goes on behind the inserted path, so a path that happened to contain the
            // placeholder could not be replaced again without end. One report can hold several:
            // the bad-cell case names FILE three times.
            for (std::size_t at = expected.find(name.first); at != std::string::npos;
                 at = expected.find(name.first, at + name.second.size())) {
                expected.replace(at, name.first.size(), name.second);
            }
        }
        ProcessResult run = runSimulator(arguments);
        // The checks do not stop the test, so one wrong form still lets the remaining forms run.
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        EXPECT_EQ(run.out, expected);
        // Holds for the refused recordings too: their messages are part of the report, unlike
        // those of a replay, which go to standard error.
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
