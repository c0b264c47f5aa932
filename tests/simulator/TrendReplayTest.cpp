// Recorded inputs replayed by korvane-sim: the same trace as the same
// inputs written as hand events, a hand event winning at one instant, the
// cycles timed by a recorded clock, the run's length from the recording,
// and a bad cell refused where it stands.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "SimulatorProcess.h"

using namespace simtest;

namespace {

// The order here is the order of the trace's columns after the time. The tests match rows by their
// beginnings, such as "\n20,205,200,3,", so moving or adding a name changes what those strings
// mean.
const char* const RECORD =
    R"("record": ["sensor.room1.t", "room1.t.out", "sensor.room1.err", "room1.t.out.err"])";

// Builds a scenario with a period of 1 s around a trend, which is a complete JSON object. extra is
// pasted in behind it, so it has to begin with a comma, as in , "duration": 10. Without a duration
// the recording decides how long the run lasts.
std::string trendScenario(const std::string& trend, const std::string& extra = "") {
    return std::string("{\"period\": 1, ") + RECORD + ",\n \"trend\": " + trend + extra + "}";
}

// Runs one set of inputs twice, from a recording and from hand-written events, and demands
// identical traces. The events therefore spell out what the replay must make of each mapped cell.
TEST(TrendReplay, GivesTheTraceOfTheSameInputsAsHandEvents) {
    TemporaryDirectory dir;
    // ISO timestamps at two offsets, a start before the first row, an empty
    // cell, "unavailable" meaning error 3 until a number returns.
    writeFile(dir.file("room.csv"),
              "time,room,other\n"
              "2026-03-29T00:59:50Z,19.5,1\n"
              "2026-03-29T03:00:00+02:00,20.45,\n"
              "2026-03-29T01:00:20Z,unavailable,3\n"
              "2026-03-29T03:00:31.5+02:00,,4\n"
              "2026-03-29T01:00:40Z,23,\n"
              "2026-03-29T01:00:59Z,22.96,\n");
    // The relative "file" is found beside the scenario, although the simulator runs in the tests'
    // own working directory. Of the columns just room is mapped, so the values under other must
    // leave no mark on the trace.
    writeFile(dir.file("replay-scenario.json"),
              trendScenario(R"({"file": "room.csv", "start": "2026-03-29T01:00:00Z", "points": {
                  "room": {"variable": "sensor.room1.t", "scale": 10,
                           "texts": {"unavailable": {"set": "sensor.room1.err", "value": 3}}}}})"));
    // The row at 00:59:50 lies before the start, so its 19.5 becomes the value at 0 s, and the row
    // at 0 s then overrides it. 20.45 times 10 is 204.5 and gives 205; 22.96 gives 229.6 and so
    // 230. The empty cell at 31.5 s has no event. At 40 s the number returns, which also takes the
    // error back to 0. The last row is at 59 s, matching a duration of 60: cycles 0 to 59.
    writeFile(dir.file("events-scenario.json"), std::string("{\"period\": 1, \"duration\": 60, ") + RECORD +
                                                    R"(, "events": [
        {"at": 0, "set": "sensor.room1.t", "value": 195},
        {"at": 0, "set": "sensor.room1.t", "value": 205},
        {"at": 20, "set": "sensor.room1.err", "value": 3},
        {"at": 40, "set": "sensor.room1.err", "value": 0},
        {"at": 40, "set": "sensor.room1.t", "value": 230},
        {"at": 59, "set": "sensor.room1.t", "value": 230}]})");
    // With --csv - the trace arrives on standard output, so run.out can be compared directly. The
    // summary tests leave --quiet out and send the trace to a file, because they read the summary
    // from that stream.
    ProcessResult replay =
        runSimulator({"--quiet", "--scenario", dir.file("replay-scenario.json"), "--csv", "-"});
    ProcessResult events =
        runSimulator({"--quiet", "--scenario", dir.file("events-scenario.json"), "--csv", "-"});
    // Both runs must succeed before the comparison, or two refusals with empty output would count
    // as equal traces.
    ASSERT_EQ(replay.exitStatus, 0) << replay.err;
    ASSERT_EQ(events.exitStatus, 0) << events.err;
    EXPECT_EQ(replay.out, events.out);
    // Pins one row by value, in case both runs are wrong in the same way: at 20 s the text sets
    // the error alone, and the temperature stays at 205.
    EXPECT_NE(replay.out.find("\n20,205,"), std::string::npos) << replay.out;
}

// At 10 s the recording says 210 and the event 250. The event must win for that cycle but not hold
// on: the row at 11 s brings 220.
TEST(TrendReplay, AHandEventWinsAtOneInstantUntilTheNextRecordedValue) {
    TemporaryDirectory dir;
    writeFile(dir.file("room.csv"), "time,room\n0,20\n10,21\n11,22\n");
    writeFile(dir.file("s-scenario.json"),
              trendScenario(
                  R"({"file": "room.csv", "points": {"room": {"variable": "sensor.room1.t", "scale": 10}}})",
                  R"(, "events": [{"at": 10, "set": "sensor.room1.t", "value": 250}])"));
    ProcessResult run = runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", "-"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The run lasts until the last row: 12 cycles, 0 s to 11 s.
    EXPECT_NE(run.out.find("\n9,200,"), std::string::npos) << run.out;
    // 210 here would mean that the recorded value was applied after the event.
    EXPECT_NE(run.out.find("\n10,250,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n11,220,"), std::string::npos) << run.out;
    // The absent row proves the run's end, since the scenario gives no duration.
    EXPECT_EQ(run.out.find("\n12,"), std::string::npos) << run.out;
}

// The clock_s column is not mapped to a variable, yet its readings set the time of each cycle.
// They differ a little from the time column, so the expected times show which of the two was used.
TEST(TrendReplay, CyclesFollowTheRecordedClock) {
    TemporaryDirectory dir;
    // A live host's cycles, a second apart give or take, one of them late.
    writeFile(dir.file("gateway.csv"),
              "time,clock_s,room\n"
              "2026-03-29T01:00:00.000Z,7200.000000000,20\n"
              "2026-03-29T01:00:01.004Z,7201.003500000,20\n"
              "2026-03-29T01:00:02.001Z,7202.001000000,24\n"
              "2026-03-29T01:00:04.700Z,7204.700250000,24\n"
              "2026-03-29T01:00:05.702Z,7205.700999999,24\n");
    writeFile(
        dir.file("s-scenario.json"),
        trendScenario(
            R"({"file": "gateway.csv", "points": {"room": {"variable": "sensor.room1.t", "scale": 10}}})"));
    ProcessResult run = runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", "-"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::string times;
    // Collects the first field of each row. The search starts at the first newline, which skips
    // the header, and the size check stops it at the newline that ends the last row. With a
    // newline at 10 and the next comma at 12, the field is the one character at 11.
    for (std::size_t at = run.out.find('\n'); at != std::string::npos && at + 1 < run.out.size();
         at = run.out.find('\n', at + 1)) {
        times += run.out.substr(at + 1, run.out.find(',', at) - at - 1) + " ";
    }
    // Elapsed time since the first reading, cut to milliseconds: 7201.0035 gives 1.003, and
    // 7205.700999999 gives 5.7 where rounding would give 5.701. The time column would have given
    // 1.004 and 5.702.
    EXPECT_EQ(times, "0 1.003 2.001 4.7 5.7 ") << run.out;
}

// The clock jumps from 102 to 130, so the cycles stand at 0, 1, 2, 30, 31 and 32 s. Events,
// expectations, the plot and the thinned trace must all use these times; a plain count of cycles
// would end at 5.
TEST(TrendReplay, ARecordWithSkippedCyclesTimesEventsExpectationsAndOutputsAlike) {
    // An overrun live: three cycles, 27 s not run, three more.
    TemporaryDirectory dir;
    // Room has a value in the first row alone. The empty cells after it change nothing, so 200
    // holds until the event at 31 s.
    writeFile(dir.file("gateway.csv"),
              "time,clock_s,room\n"
              "2026-03-29T01:00:00Z,100,20\n2026-03-29T01:00:01Z,101,\n2026-03-29T01:00:02Z,102,\n"
              "2026-03-29T01:00:30Z,130,\n2026-03-29T01:00:31Z,131,\n2026-03-29T01:00:32Z,132,\n");
    // The range from 3 to 30 lies almost wholly in the gap: of the cycles run, the one at 30 s is
    // the only one inside it. The event and the first expectation share 31 s, so the expectation
    // must see the value already set.
    writeFile(dir.file("s-scenario.json"),
              trendScenario(
                  R"({"file": "gateway.csv", "points": {"room": {"variable": "sensor.room1.t", "scale": 10}}})",
                  R"(, "events": [{"at": 31, "set": "sensor.room1.t", "value": 250}],
                     "expect": [{"variable": "sensor.room1.t", "at": 31, "equals": 250},
                                {"variable": "sensor.room1.t", "from": 3, "to": 30, "equals": 200}])"));
    ProcessResult run = runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", "-",
                                      "--plot", dir.file("plot.svg")});
    // The scenario's expectations are looked at through this exit status alone.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("\n30,200,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n31,250,"), std::string::npos) << run.out;
    // The output ends in a newline, so the search backwards starts one character before it and
    // finds the newline ahead of the last row. Its first seven characters are then compared.
    EXPECT_EQ(run.out.substr(run.out.rfind("\n", run.out.size() - 2) + 1, 7), "32,250,") << run.out;
    // The time axis reaches the last cycle: its last tick is 30 s.
    std::string svg = readFile(dir.file("plot.svg"));
    EXPECT_NE(svg.find("fill=\"#333\">30</text>"), std::string::npos);
    EXPECT_EQ(svg.find("fill=\"#333\">35</text>"), std::string::npos);
    // --every 10 keeps each interval's last cycle: 2 s (the next one is past 10 s), and the run's last.
    ProcessResult thinned =
        runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", "-", "--every", "10"});
    ASSERT_EQ(thinned.exitStatus, 0) << thinned.err;
    std::string times;
    for (std::size_t at = thinned.out.find('\n'); at != std::string::npos && at + 1 < thinned.out.size();
         at = thinned.out.find('\n', at + 1)) {
        times += thinned.out.substr(at + 1, thinned.out.find(',', at) - at - 1) + " ";
    }
    // 30 and 31 s are dropped because 32 s follows them in the same interval.
    EXPECT_EQ(times, "2 32 ") << thinned.out;
}

// One recording (19.5, 20.45, unavailable, 23 at 0, 10, 20, 40 s) as each tool
// writes it, replayed to the trace of its canonical form. Tools that write
// several series give the fault as a series of its own (0, 3, 0 at 0, 20, 40 s).
TEST(TrendReplay, EachExportFormReplaysToTheTraceOfTheCanonicalFile) {
    // The mapping for the forms that write the fault as a text in the value column. Forms with a
    // fault series use it too; no "unavailable" occurs in their room series, so its "texts" part
    // has nothing to do there.
    const std::string point = R"({"variable": "sensor.room1.t", "scale": 10,
        "texts": {"unavailable": {"set": "sensor.room1.err", "value": 3}}})";
    // The files must describe the same instants in their own notations. 1792058400000 ms, 12:00:00
    // in Europe/Berlin and 12:00:00 PM CEST are all 10:00:00 UTC on that day, which is 0 s in the
    // trace.
    const struct {
        const char* form;
        // The bytes are part of the case: CRLF line ends in the influx files, a byte order mark
        // and a "sep=," line in the one for Excel, no final newline in Grafana's. The degree
        // sign's literal is split before the C because a hex escape would otherwise take the C as
        // another digit.
        std::string file;
        // Has to end in a comma unless it is empty, as "file" follows directly.
        std::string trend; // the trend's keys before "file"
        // The key under "points": a column's name in the wide forms, the name of the entity, field
        // or metric in the long ones.
        const char* pointName;
        // The building-management history needs its own mapping: its cell at 20 s is empty and the
        // fault stands in the Status column, so a status flag sets the error instead of a text.
        const char* pointMapping = nullptr; // else point
        // Maps the separate fault series straight to the error variable. There the 0 at 40 s
        // clears the error as a recorded value, whereas in the other forms the return to a good
        // reading does.
        const char* morePoints = ""; // more points of the trend, after a comma
    } cases[] = {
        {"canonical",
         "time,room\n2026-10-15T10:00:00Z,19.5\n2026-10-15T10:00:10Z,20.45\n2026-10-15T10:00:20Z,unavailable\n"
         "2026-10-15T10:00:40Z,23\n",
         "", "room"},
        {"home-assistant history download, one entity",
         "entity_id,state,last_changed\nsensor.room,19.5,2026-10-15T10:00:00.000Z\n"
         "sensor.room,20.45,2026-10-15T10:00:10.000Z\nsensor.room,unavailable,2026-10-15T10:00:20.000Z\n"
         "sensor.room,23,2026-10-15T10:00:40.000Z\n",
         R"("preset": "home-assistant",)", "sensor.room"},
        {"influx query --raw, one table",
         "#group,false,false,true,true,false,false,true,true\r\n"
         "#datatype,string,long,dateTime:RFC3339,dateTime:RFC3339,dateTime:RFC3339,string,string,string\r\n"
         "#default,_result,,,,,,,\r\n"
         ",result,table,_start,_stop,_time,_value,_field,_measurement\r\n"
         ",,0,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:00Z,19.5,room,climate\r\n"
         ",,0,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:10Z,20.45,room,climate\r\n"
         ",,0,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:20Z,unavailable,room,climate\r\n"
         ",,0,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:40Z,23,room,climate\r\n\r\n",
         R"("preset": "influxdb",)", "room"},
        {"Grafana Download CSV, formatted data off",
         "\"Time\",\"room\"\n1792058400000,19.5\n1792058410000,20.45\n1792058420000,unavailable\n1792058440000,23",
         R"("preset": "grafana",)", "room"},
        {"Grafana Download for Excel",
         "\xEF\xBB\xBFsep=,\n\"Time\",\"room\"\n1792058400000,19.5\n1792058410000,20.45\n"
         "1792058420000,unavailable\n1792058440000,23",
         R"("preset": "grafana",)", "room"},
        {"Grafana Download CSV, formatted data on (local times, units)",
         "\"Time\",\"room\"\n2026-10-15 12:00:00,19.5 \xC2\xB0""C\n2026-10-15 12:00:10,20.45 \xC2\xB0""C\n"
         "2026-10-15 12:00:20,unavailable\n2026-10-15 12:00:40,23 \xC2\xB0""C",
         R"("preset": "grafana", "timeFormat": "%Y-%m-%d %H:%M:%S", "zone": "Europe/Berlin",
            "valueSuffixes": ["\u00b0C"],)",
         "room"},
        {"building-management history export",
         "history:/Station/Room\n\nTimestamp,Trend Flags,Status,Value\n15-Oct-26 12:00:00 PM CEST,{ },{ok},\"19,5\"\n"
         "15-Oct-26 12:00:10 PM CEST,{ },{ok},\"20,45\"\n15-Oct-26 12:00:20 PM CEST,{ },\"{fault,stale}\",\n"
         "15-Oct-26 12:00:40 PM CEST,{ },{ok},23\n",
         R"("preset": "building-management", "decimal": ",", "zones": {"CEST": "+02:00"},)", "Value",
         R"({"variable": "sensor.room1.t", "scale": 10, "status": {"column": "Status",
             "flags": {"fault": {"set": "sensor.room1.err", "value": 3}}}})"},
        {"lines before the header, \";\", decimal commas, units after values",
         "history:/Station/Room\n\nTimestamp;Status;Value\n2026-10-15T10:00:00Z;{ok};19,5 \xC2\xB0""C\n"
         "2026-10-15T10:00:10Z;{ok};20,45 \xC2\xB0""C\n2026-10-15T10:00:20Z;{fault};unavailable\n"
         "2026-10-15T10:00:40Z;{ok};23 \xC2\xB0""C\n",
         R"("delimiter": ";", "decimal": ",", "header": "find", "columns": {"time": "Timestamp"},
            "valueSuffixes": ["\u00b0C"],)",
         "Value"},
        {"home-assistant history download, several entities grouped, a thermostat's attributes",
         "entity_id,state,last_changed,current_temperature,temperature,hvac_action,friendly_name,supported_features\n"
         "climate.living,heat,2026-10-15T10:00:05.000Z,20.5,21,heating,Living,17\n"
         "climate.living,heat,2026-10-15T11:58:00.000Z,20.9,21,idle,Living,17\n"
         "sensor.room_fault,0,2026-10-15T10:00:00.000Z\nsensor.room_fault,3,2026-10-15T10:00:20.000Z\n"
         "sensor.room_fault,0,2026-10-15T10:00:40.000Z\n"
         "sensor.room,19.5,2026-10-15T10:00:00.000Z\nsensor.room,20.45,2026-10-15T10:00:10.000Z\n"
         "sensor.room,23,2026-10-15T10:00:40.000Z\n",
         R"("preset": "home-assistant",)", "sensor.room", nullptr,
         R"(, "sensor.room_fault": {"variable": "sensor.room1.err"})"},
        {"influx query --raw, a table a series",
         "#group,false,false,true,true,false,false,true,true\r\n"
         "#datatype,string,long,dateTime:RFC3339,dateTime:RFC3339,dateTime:RFC3339,long,string,string\r\n"
         "#default,_result,,,,,,,\r\n"
         ",result,table,_start,_stop,_time,_value,_field,_measurement\r\n"
         ",,0,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:00Z,0,fault,climate\r\n"
         ",,0,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:20Z,3,fault,climate\r\n"
         ",,0,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:40Z,0,fault,climate\r\n\r\n"
         "#group,false,false,true,true,false,false,true,true\r\n"
         "#datatype,string,long,dateTime:RFC3339,dateTime:RFC3339,dateTime:RFC3339,double,string,string\r\n"
         "#default,_result,,,,,,,\r\n"
         ",result,table,_start,_stop,_time,_value,_field,_measurement\r\n"
         ",,1,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:00Z,19.5,room,climate\r\n"
         ",,1,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:10Z,20.45,room,climate\r\n"
         ",,1,2026-10-15T09:00:00Z,2026-10-15T11:00:00Z,2026-10-15T10:00:40Z,23,room,climate\r\n\r\n",
         R"("preset": "influxdb",)", "room", nullptr, R"(, "fault": {"variable": "sensor.room1.err"})"},
        {"Grafana Download CSV, series to rows (newest first)",
         "\"Time\",\"Metric\",\"Value\"\n1792058440000,fault,0\n1792058440000,room,23\n1792058420000,fault,3\n"
         "1792058410000,room,20.45\n1792058400000,fault,0\n1792058400000,room,19.5",
         R"("preset": "grafana-series-to-rows",)", "room", nullptr, R"(, "fault": {"variable": "sensor.room1.err"})"},
    };
    // Filled by the first case and compared with by those after it, so the canonical form has to
    // stay at the head of the list.
    std::string canonical;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        TemporaryDirectory dir;
        writeFile(dir.file("export.csv"), c.file);
        // For the canonical case this gives { "file": "export.csv", "points": {"room": ...}}. The
        // quote before the point's name and the one after it come from two different literals.
        writeFile(dir.file("s-scenario.json"),
                  trendScenario("{" + c.trend + R"( "file": "export.csv", "points": {")" + c.pointName +
                                "\": " + (c.pointMapping ? c.pointMapping : point) + c.morePoints + "}}"));
        ProcessResult run = runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", "-"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The reference trace is itself checked before use, or an error common to every form would
        // go unnoticed. A failed check ends the test, since there would be nothing sound to
        // compare with.
        if (canonical.empty()) {
            canonical = run.out;
            ASSERT_NE(canonical.find("\n40,230,"), std::string::npos) << canonical;
            // At 20 s the temperature holds 205, the output stands at 200 and the error is 3.
            ASSERT_NE(canonical.find("\n20,205,200,3,"), std::string::npos) << canonical;
            // The comparison carries this end over to the other forms. The grouped home-assistant
            // file has a climate.living row at 11:58, nearly two hours on, but that entity is not
            // mapped and must not lengthen the run.
            ASSERT_EQ(canonical.find("\n41,"), std::string::npos) << canonical;
        }
        EXPECT_EQ(run.out, canonical);
    }
}

// The bad cell belongs to 2 s, so a replay that checked cells only as it reached them would
// already have run the cycles at 0 and 1 s.
TEST(TrendReplay, RefusesABadCellWithItsLineAndColumnAndWritesNothing) {
    TemporaryDirectory dir;
    writeFile(dir.file("room.csv"), "time,room\n0,20\n1,21\n2,n/a\n3,22\n");
    writeFile(dir.file("s-scenario.json"),
              trendScenario(
                  R"({"file": "room.csv", "points": {"room": {"variable": "sensor.room1.t", "scale": 10}}})",
                  R"(, "duration": 10)"));
    ProcessResult run =
        runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", dir.file("trace.csv")});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err,
              "korvane-sim: " + dir.file("room.csv") +
                  ":4:3: \"n/a\" is not a number, and the scenario names no meaning for it for the point "
                  "\"room\" (give it under \"texts\")\n");
    // Not even an empty trace may be left, which a later reader could take for a result.
    EXPECT_FALSE(fileExists(dir.file("trace.csv")));
}

// A recording is read twice, through at load and again in the run: a FIFO
// or a device is refused at once, never waited on, by run and test alike.
TEST(TrendReplay, ARecordingThatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
    TemporaryDirectory dir;
    // Nothing ever opens the FIFO for writing, so an ordinary open for reading would block and
    // this test would hang instead of failing. /dev/zero is the opposite case: it opens at once
    // but never comes to an end.
    ASSERT_EQ(::mkfifo(dir.file("fifo.csv").c_str(), 0600), 0);
    const struct {
        std::string file;
        std::string kind;
    } cases[] = {{dir.file("fifo.csv"), "a FIFO"}, {"/dev/zero", "a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The file is given by its absolute path here, so the refusal names it exactly as written
        // in the scenario.
        writeFile(dir.file("s-scenario.json"),
                  trendScenario("{\"file\": \"" + c.file +
                                    R"(", "points": {"room": {"variable": "sensor.room1.t"}}})",
                                R"(, "duration": 10)"));
        const std::string refusal = c.file + ": the recording is " + c.kind + ", not a regular file";
        ProcessResult run = runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", "-"});
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "korvane-sim: " + refusal + "\n");
        // The test command reports the refusal on standard output, among other text, so it is
        // searched for there and not compared whole. The exit status is 2 for both commands.
        ProcessResult test = runSimulator({"test", dir.file("s-scenario.json")});
        EXPECT_EQ(test.exitStatus, 2);
        EXPECT_NE(test.out.find(refusal), std::string::npos) << test.out;
    }
}

} // namespace

TEST(TrendReplay, TheVirtualClockReadsTheRecordedReadingsThemselves) {
    // The mapper's 5 s smoothing step is due once more than 5000 ms passed
    // since its instance was created, each reading truncated to whole
    // milliseconds: the same 5000.2 ms between the first two readings is
    // 5001 ms or 5000 ms depending on where they fall within their milliseconds.
    struct Case {
        // Both readings are clock_s values in seconds, kept as text so that the file holds these
        // very digits.
        const char* first;
        const char* second;
        const char* output; // after the second cycle: stepped to the target, or still the start value
    } cases[] = {
        {"7200.000900000", "7205.001100000", "195"}, // 7200000 ms to 7205001 ms: due
        {"7200.000100000", "7205.000300000", "170"}, // 7200000 ms to 7205000 ms: not yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        TemporaryDirectory dir;
        // The time column is 5 s apart in both cases, so a difference in the result can come from
        // clock_s alone. Room's second cell is empty and keeps the input at 200.
        writeFile(dir.file("gateway.csv"), std::string("time,clock_s,room\n2026-03-29T01:00:00.000Z,") +
                                               c.first + ",20\n2026-03-29T01:00:05.000Z," + c.second + ",\n");
        writeFile(dir.file("s-scenario.json"),
                  trendScenario(R"({"file": "gateway.csv", "points": {"room": {"variable": "sensor.room1.t",
                                   "scale": 10}}})"));
        ProcessResult run =
            runSimulator({"--quiet", "--scenario", dir.file("s-scenario.json"), "--csv", "-"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The time reads 5 in both cases, because 5.0002 s have passed and the trace cuts that to
        // milliseconds. Only the output tells whether the step was due: 195 or 170.
        EXPECT_NE(run.out.find(std::string("\n5,200,") + c.output + ",0,0\n"), std::string::npos) << run.out;
    }
}

// The summary tells what the recording gave: the rows read, the lines passed
// over and why, each point's values, texts and statuses, and where a run
// shorter than the recording stopped reading it.
// A grouped file's rows are read at their group's place: those the run never
// reached are not counted as read, though the pre-scan saw them.
TEST(TrendReplay, TheSummaryOfAGroupedFileCountsTheRowsTheRunTook) {
    TemporaryDirectory dir;
    // The file keeps one entity after the other, so time starts again at 10:40:00 with the first
    // room row. Both entities begin at that instant, which is 0 s.
    writeFile(dir.file("room.csv"), "entity_id,state,last_changed\n"
                                    "other,1,2026-10-15T10:40:00Z\nother,2,2026-10-15T10:41:00Z\n"
                                    "room,19.5,2026-10-15T10:40:00Z\nroom,20,2026-10-15T10:40:10Z\n"
                                    "room,20.5,2026-10-15T10:40:20Z\nroom,21,2026-10-15T10:40:30Z\n");
    const std::string trend = R"({"file": "room.csv", "preset": "home-assistant", "points": {"room": {
        "variable": "sensor.room1.t", "scale": 10}}})";
    // 15 s reach the room rows at 0 and 10 s but not those at 20 and 30 s.
    writeFile(dir.file("s-scenario.json"), trendScenario(trend, R"(, "duration": 15)"));
    ProcessResult run = runSimulator({"--scenario", dir.file("s-scenario.json"), "--csv", dir.file("trace.csv")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::size_t from = run.out.find("  recording:");
    ASSERT_NE(from, std::string::npos) << run.out;
    // Four rows are the two of room that were reached and both of "other", which is not mapped and
    // supplies the "2 of them". Its second row counts although it lies at 60 s, past the run's
    // end. The six rows of the file would be the wrong answer.
    EXPECT_EQ(run.out.substr(from, run.out.find('\n', from) - from),
              "  recording:     " + dir.file("room.csv") + " (4 rows read, 2 of them with nothing for a mapped point)")
        << run.out;
}

TEST(TrendReplay, TheSummaryTellsWhatTheRecordingGave) {
    TemporaryDirectory dir;
    writeFile(dir.file("room.csv"), "time,room,state\n# a note\n0,19.5,{ok}\n\n10,unavailable,{fault}\n"
                                    "time,room,state\n20,20,{ok}\n30,,\n");
    // "hold" keeps the last number when the text appears, so the error comes from the fault flag
    // in the state column and not from the text.
    const std::string trend = R"({"file": "room.csv", "annotation": "#", "points": {"room": {
        "variable": "sensor.room1.t", "scale": 10, "texts": {"unavailable": "hold"},
        "status": {"column": "state", "flags": {"fault": {"set": "sensor.room1.err", "value": 3}}}}}})";
    const struct {
        // Handed to trendScenario as its extra text: empty runs to the recording's end, the other
        // stops after 15 s.
        const char* length;
        std::string recording;
    } cases[] = {
        {"",
         "  recording:     " + dir.file("room.csv") + " (4 rows read, 1 of them with nothing for a mapped point)\n"
         "    lines passed over: 1 annotation, 1 repeated header, 1 empty\n"
         "    room: 2 numbers and 1 text (\"unavailable\" \u00d71), 0 s to 20 s; statuses \"{ok}\" \u00d72, "
         "\"{fault}\" \u00d71\n"},
        {R"(, "duration": 15)",
         "  recording:     " + dir.file("room.csv") + " (2 rows read)\n"
         "    lines passed over: 1 annotation, 1 repeated header, 1 empty\n"
         "    the run ended before the row on line 7; the rest was not read\n"
         "    room: 1 number and 1 text (\"unavailable\" \u00d71), 0 s to 10 s; statuses \"{ok}\" \u00d71, "
         "\"{fault}\" \u00d71\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        writeFile(dir.file("s-scenario.json"), trendScenario(trend, c.length));
        // The trace goes to a file, which leaves standard output to the summary.
        ProcessResult run = runSimulator({"--scenario", dir.file("s-scenario.json"), "--csv", dir.file("trace.csv")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::size_t from = run.out.find("  recording:");
        // The alerts line follows the recording's part and marks its end. Were it missing, the
        // excerpt would run to the end of the output and the comparison would fail; a missing
        // start would make substr throw, so that one is asserted first.
        const std::size_t to = run.out.find("  alerts:");
        ASSERT_NE(from, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(from, to - from), c.recording);
    }
}
