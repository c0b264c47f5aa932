// A recorded cell to a variable's value: scale, offset, the rounding the
// docs state, the type's range, declared limits and named texts; and the
// scenario's "trend" object refused where it is wrong.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/TrendInput.h"
#include "simulator/load/TrendPoint.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace {

using korvanesim::CellReading;
using korvanesim::TrendPoint;

// Folds the three results of a read into one string, so the cases can be a plain table: the
// refusal's reason, the meaning of a named text, or the value.
std::string readingOf(const TrendPoint& point, const std::string& cell) {
    CellReading reading;
    std::string why;
    if (!point.read(cell, reading, why)) {
        return why;
    }
    // For a text the value is not looked at; the meaning says either to hold or which variable to
    // set.
    if (reading.kind == CellReading::TEXT) {
        return reading.meaning->hold ? "hold" : "text " + reading.meaning->variable;
    }
    // Printed by the point's own type, so an unsigned 64-bit value is not squeezed through a
    // signed one.
    return zobase::getVariantAsString(point.type(), reading.value);
}

TEST(TrendPointTest, ScalesRoundsAndRefusesAsDocumented) {
    // A scale of 10 stores tenths in an integer: "21.5" becomes 215. The two boost::none stand for
    // no declared minimum and maximum.
    TrendPoint tenths("t", "sensor.t", zobase::T_INT, boost::none, boost::none);
    tenths.setScale(10, 0);
    // Limits of -50 to 50 apply to the rounded value: "-50.4" rounds to -50 and is accepted,
    // "-50.5" rounds to -51 and is refused.
    TrendPoint limited("t", "room.calib", zobase::T_INT, zobase::Variant(-50), zobase::Variant(50));
    // Left without a scale so that the largest unsigned 64-bit value, 18446744073709551615, must
    // come through digit for digit; a double could not hold it.
    TrendPoint exact("n", "counter", zobase::T_ULONGLONG, boost::none, boost::none);
    // Unsigned, so the sign is judged after scaling and rounding: "-0.004" gives -0.4, then 0, and
    // is accepted, while "-0.01" gives -1 and is refused.
    TrendPoint percent("p", "valve", zobase::T_UINT, boost::none, boost::none);
    percent.setScale(100, 0);
    korvanesim::TextMeaning hold;
    hold.hold = true;
    tenths.addText("unknown", hold);
    korvanesim::TextMeaning error;
    error.variable = "sensor.err";
    error.value = 3;
    // Texts match by their exact case, so "Unavailable" finds no meaning and is refused as not a
    // number.
    tenths.addText("unavailable", error);
    // Halves round away from zero: "21.55" gives 215.5, then 216, and "-21.55" gives -216. The
    // type's range is checked after scaling: 214748364.7 becomes 2147483647, the largest T_INT,
    // and one tenth more is refused. "1e999" is refused as out of range, with the scaling spelled
    // out in place of a result. "nan" counts as a text, not as a number.
    const struct {
        // A reference, so the points above must outlive the table.
        const TrendPoint& point;
        const char* cell;
        const char* result;
    } cases[] = {
        {tenths, "21.5", "215"},
        {tenths, "+21.55", "216"},
        {tenths, "-21.55", "-216"},
        {tenths, "21.54", "215"},
        {tenths, "2.15e1", "215"},
        {tenths, "0.05", "1"},
        {tenths, "-0.04", "0"},
        {tenths, "214748364.7", "2147483647"},
        {tenths, "214748364.8", "the value 2147483648 does not fit a T_INT, the type of \"sensor.t\""},
        {tenths, "unknown", "hold"},
        {tenths, "unavailable", "text sensor.err"},
        {tenths, "Unavailable",
         "\"Unavailable\" is not a number, and the scenario names no meaning for it for the point \"t\" "
         "(give it "
         "under \"texts\")"},
        {tenths, "nan",
         "\"nan\" is not a number, and the scenario names no meaning for it for the point \"t\" "
         "(give it under \"texts\")"},
        {tenths, "1,5",
         "\"1,5\" is not a number, and the scenario names no meaning for it for the point \"t\" "
         "(give it under \"texts\")"},
        {tenths, "1e999", "the value 1e999 × 10 + 0 does not fit a T_INT, the type of \"sensor.t\""},
        {limited, "50", "50"},
        {limited, "51", "the value 51 for \"room.calib\" is above its max 50"},
        {limited, "-50.4", "-50"},
        {limited, "-50.5", "the value -51 for \"room.calib\" is below its min -50"},
        // Whole numbers without scale are read exactly in 64 bits.
        {exact, "18446744073709551615", "18446744073709551615"},
        {exact, "18446744073709551616",
         "the value 18446744073709551616 does not fit a T_ULONGLONG, the type of "
         "\"counter\""},
        {exact, "-1", "the value -1 does not fit a T_ULONGLONG, the type of \"counter\""},
        {exact, "-0", "0"},
        // 2.675 × 100 is 267.49999999999997 in binary; the text says a half.
        {percent, "2.675", "268"},
        {percent, "2.67", "267"},
        {percent, "-0.01", "the value -1 does not fit a T_UINT, the type of \"valve\""},
        {percent, "-0.004", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readingOf(c.point, c.cell), c.result) << c.cell;
    }
}

// Loads one "trend" object against the bundled default configuration and returns the refusal, or
// "(accepted)". The object is a document of its own here, so paths in messages start at its root,
// as in /points/t/scale.
std::string loadFailure(const std::string& trend) {
    const korvanekit::JsonDocument configFile =
        korvanekit::JsonDocument::fromFile(KORVANE_EXAMPLES_DIR "/default-config.json");
    // The configuration supplies the variables a mapping may name and their limits, such as the
    // max of 50 for room1.calib.
    const korvanekit::LoadedConfig config = korvanekit::loadConfig(configFile);
    const korvanekit::JsonDocument document("s.json", trend);
    try {
        // The result is dropped, since only acceptance matters. Nothing here writes the r.csv that
        // the cases name, yet some are accepted, so a mapping can be judged without its recording.
        korvanesim::loadTrendInput(document.root(), config, "site/s.json");
    } catch (const korvanekit::InputError& error) {
        // Only an InputError becomes a message to compare; any other exception leaves the function
        // and fails the test.
        return error.what();
    }
    return "(accepted)";
}

// A status cell's flags: braces and commas taken apart, the first flag named wins, none named is normal.
TEST(TrendPointTest, MatchesAStatusByItsFlags) {
    // The meanings differ only in their variable, which serves as the label the cases compare.
    TrendPoint point("Value", "sensor.t", zobase::T_INT, boost::none, boost::none);
    korvanesim::TextMeaning fault;
    fault.variable = "fault";
    korvanesim::TextMeaning stale;
    stale.variable = "stale";
    point.addStatusFlag("fault", fault);
    point.addStatusFlag("stale", stale);
    // Two flags may share one meaning, so "Alarm" is expected to give "fault".
    point.addStatusFlag("Alarm", fault);
    // The order within the cell decides, not the order of adding: "{stale, fault}" gives stale
    // although fault was added first. An unknown flag is passed over, so "{down,fault,stale}"
    // gives fault. Flags match whole, so "{faulty}" names none. Braces are optional, and the empty
    // piece after the comma in "fault," does no harm.
    const struct {
        const char* cell;
        const char* meaning;
    } cases[] = {
        {"{fault}", "fault"}, {"{ok}", "-"},          {"{stale, fault}", "stale"}, {"{down,fault,stale}", "fault"},
        {"Alarm", "fault"},   {"{faulty}", "-"},      {"{}", "-"},                 {"fault,", "fault"},
    };
    for (const auto& c : cases) {
        // A null pointer means that the cell names no known flag; the table writes this as "-".
        const korvanesim::TextMeaning* meaning = point.statusMeaning(c.cell);
        EXPECT_EQ(meaning == nullptr ? std::string("-") : meaning->variable, c.meaning) << c.cell;
    }
}

// Each refusal must name the key at fault by its path, and where there is a choice of words, list
// what is allowed.
TEST(TrendInputTest, RefusesTheMappingWhereItIsWrong) {
    // Some refusals come from keys that clash. "order": "grouped" needs the long layout, so
    // without a layout the message points at /order. The home-assistant preset brings the grouped
    // order itself, so there a "layout" of "wide" is the key at fault. A value to set for a text
    // is checked while loading: 51 for room1.calib is refused before any cell is read.
    const struct {
        const char* trend;
        // Compared whole, so a change to a message's wording in the loader needs the same change
        // here. The unknown zone's message also quotes the system's time zone lookup.
        const char* message;
    } cases[] = {
        {R"({"file": "r.csv", "points": {"t": {"variable": "sensor.room1.t", "scale": 10,
             "texts": {"unavailable": {"set": "sensor.room1.err", "value": 3, "back": 0}, "unknown": "hold"}}}})",
         "(accepted)"},
        {R"({"file": "r.csv", "points": {"t": {"variable": "sensor.room9.t"}}})",
         "s.json: /points/t/variable: no variable \"sensor.room9.t\" is described in " KORVANE_EXAMPLES_DIR
         "/default-config.json"},
        {R"({"file": "r.csv", "points": {}})", "s.json: /points: map at least one point to a variable"},
        {R"({"file": "r.csv", "layout": "tall", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /layout: expected \"wide\" or \"long\", found \"tall\""},
        {R"({"file": "r.csv", "columns": {"point": "id"}, "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /columns/point: unknown key \"point\" (allowed here: time, date)"},
        // A preset and the dialect keys beside it.
        {R"({"file": "r.csv", "preset": "building-management", "decimal": ",", "zones": {"CET": "+01:00"},
             "points": {"Value": {"variable": "sensor.room1.t", "status": {"column": "Status",
             "flags": {"fault": {"set": "sensor.room1.err", "value": 3}, "stale": "hold"}}}}})",
         "(accepted)"},
        {R"({"file": "r.csv", "preset": "excel", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /preset: no preset is named \"excel\"; the presets are \"home-assistant\", \"influxdb\", "
         "\"grafana\", \"grafana-series-to-rows\", \"building-management\""},
        {R"({"file": "r.csv", "order": "sorted", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /order: expected \"time\" (oldest first), \"grouped\" (one point's rows after another's, each "
         "in time order) or \"newest-first\", found \"sorted\""},
        {R"({"file": "r.csv", "order": "grouped", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /order: a grouped file gives one point a row, each point's rows together: it needs \"layout\": "
         "\"long\""},
        {R"({"file": "r.csv", "preset": "home-assistant", "layout": "wide", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /layout: a grouped file gives one point a row, each point's rows together: it needs \"layout\": "
         "\"long\""},
        {R"({"file": "r.csv", "shortRows": "drop", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /shortRows: expected \"refuse\" or \"pad\" (the missing cells empty), found \"drop\""},
        {R"({"file": "r.csv", "unit": "min", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /unit: expected \"s\", \"ms\", \"us\" or \"ns\", found \"min\""},
        {R"({"file": "r.csv", "delimiter": ":", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /delimiter: expected \",\", \";\", \"|\" or a tab \"\\t\", found \":\""},
        {R"({"file": "r.csv", "timeFormat": "%d.%m.%Y %H:%M", "zone": "Europe/Atlantis",
             "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /zone: the system's time zone data has no zone \"Europe/Atlantis\" (Europe/Atlantis not found in "
         "timezone database); name it as in /usr/share/zoneinfo, e.g. \"Europe/Berlin\""},
        {R"({"file": "r.csv", "zone": "Europe/Berlin", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /zone: a zone is for local times read by a \"timeFormat\" without %z or %Z"},
        {R"({"file": "r.csv", "timeFormat": "%H", "zones": {"CET": "one"}, "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /zones/CET: expected the abbreviation's UTC offset as \"+hh:mm\", found \"one\""},
        {R"({"file": "r.csv", "start": "2026-03-29T02:30:00", "points": {"t": {"variable": "sensor.room1.t"}}})",
         "s.json: /start: \"2026-03-29T02:30:00\" is not a time: the timestamp has no UTC offset (Z, +hh:mm "
         "or "
         "+hhmm); a local time is ambiguous at daylight-saving changes"},
        {R"({"file": "r.csv", "points": {"t": {"variable": "sensor.room1.t", "scale": 0}}})",
         "s.json: /points/t/scale: a scale of 0 would give every value the same result"},
        {R"({"file": "r.csv", "points": {"t": {"variable": "room1.calib", "texts": {"x": {"set": "room1.calib",
             "value": 51}}}}})",
         "s.json: /points/t/texts/x/value: the value 51 for \"room1.calib\" is above its max 50 (described "
         "at "
         "/instances/0/variableGroups/settings/setting.t.calib.value)"},
        {R"({"file": "r.csv", "points": {"t": {"variable": "sensor.room1.t", "texts": {"-1": "hold"}}}})",
         "s.json: /points/t/texts/-1: \"-1\" is read as a number; a meaning is for a text that is not"},
        {R"({"file": "r.csv", "points": {"t": {"variable": "sensor.room1.t", "texts": {"x": "ignore"}}}})",
         "s.json: /points/t/texts/x: expected \"hold\" or an object { \"set\": VARIABLE, \"value\": VALUE }"},
    };
    for (const auto& c : cases) {
        // The trend object is printed on a failure, since the cases have no names of their own.
        EXPECT_EQ(loadFailure(c.trend), c.message) << c.trend;
    }
}

} // namespace
