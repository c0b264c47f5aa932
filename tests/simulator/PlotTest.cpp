// The plot is well-formed SVG with one series per recorded variable, each
// drawn inside the chart, and a legend entry for each.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"
#include "XmlCheck.h"
#include "simulator/report/PlotLayout.h"
#include "simulator/report/ReportClock.h"

using namespace simtest;
using korvanesim::estimateTextWidth;

namespace {

// Has korvane-sim draw a scenario to an SVG file, parses that into a tree of elements, and checks
// the tree instead of comparing pictures. A test calls plot() with extra arguments, makes sure
// that a tree came back, and then asks the small helpers for series, legend entries, points or
// tick labels. Elements are told apart by their class and data-variable attributes, so those are
// part of what the drawing code has to keep. The last two tests start no process: one tries the
// XML parser the others rely on, the other calls the clock that places ticks on a time axis.
struct Plotted {
    // Owns the tree. The element pointers the helpers give out lead into it, so the Plotted must
    // outlive them.
    std::unique_ptr<XmlElement> svg;
    std::string text;
};

// Draws into a directory of its own, which is gone after the return, so the SVG is read and parsed
// before that. Failures are only recorded with EXPECT, because ASSERT cannot be used in a function
// that returns a value; callers therefore check `svg` before they use it.
Plotted plot(const std::vector<std::string>& extra) {
    TemporaryDirectory dir;
    std::vector<std::string> arguments = {"--quiet", "--plot", dir.file("plot.svg")};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ProcessResult run = runSimulator(arguments, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // With only --plot no trace is printed.
    EXPECT_EQ(run.out, "");
    Plotted p;
    p.text = readFile(dir.file("plot.svg"));
    p.svg = parseXml(p.text);
    return p;
}

// Takes only polylines of class "series", in the order they are drawn. One without data-variable
// makes at() throw, which fails the test.
std::vector<std::string> seriesNames(const XmlElement& svg) {
    std::vector<std::string> names;
    for (const XmlElement* line : findAll(svg, "polyline")) {
        if (line->attributes.count("class") && line->attributes.at("class") == "series") {
            names.push_back(line->attributes.at("data-variable"));
        }
    }
    return names;
}

// Collects each text inside a legend group, so an entry with two labels would show up as an extra
// name.
std::vector<std::string> legendNames(const XmlElement& svg) {
    std::vector<std::string> names;
    for (const XmlElement* group : findAll(svg, "g")) {
        if (group->attributes.count("class") && group->attributes.at("class") == "legend-entry") {
            for (const XmlElement* label : findAll(*group, "text")) {
                names.push_back(label->text);
            }
        }
    }
    return names;
}

// Checks the points of all polylines against the viewBox, which is the edge of the whole picture
// and not of a single panel. It catches points that are scaled wrongly or far off, not a line that
// strays into a neighbouring panel.
void expectPointsInside(const XmlElement& svg) {
    std::istringstream box(svg.attributes.at("viewBox"));
    double x0, y0, width, height;
    box >> x0 >> y0 >> width >> height;
    // An ASSERT leaves only this helper; the calling test goes on, with the failure recorded.
    ASSERT_GT(width, 0);
    for (const XmlElement* line : findAll(svg, "polyline")) {
        std::istringstream points(line->attributes.at("points"));
        std::string pair;
        int count = 0;
        while (points >> pair) {
            std::size_t comma = pair.find(',');
            ASSERT_NE(comma, std::string::npos) << pair;
            double x = std::stod(pair.substr(0, comma));
            double y = std::stod(pair.substr(comma + 1));
            EXPECT_GE(x, x0);
            EXPECT_LE(x, x0 + width);
            EXPECT_GE(y, y0);
            EXPECT_LE(y, y0 + height);
            ++count;
        }
        // A polyline with a single point draws nothing visible, so even a run of one cycle has to
        // give two.
        EXPECT_GE(count, 2);
    }
}

} // namespace

TEST(Plot, DefaultScenarioGivesOneSeriesAndLegendEntryPerRecordedVariable) {
    Plotted p = plot({});
    ASSERT_TRUE(p.svg);
    EXPECT_EQ(p.svg->name, "svg");
    EXPECT_EQ(p.svg->attributes.at("xmlns"), "http://www.w3.org/2000/svg");
    std::vector<std::string> expected = {"sensor.room1.t", "room1.t.out", "sensor.room1.err",
                                         "room1.t.out.err", "room1.value.mode"};
    std::vector<std::string> series = seriesNames(*p.svg);
    // Compared as multisets: the order of drawing is left open, but a series drawn twice or left
    // out still fails. The legend below has to follow the recorded order exactly.
    EXPECT_EQ(std::multiset<std::string>(series.begin(), series.end()),
              std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(legendNames(*p.svg), expected);
    expectPointsInside(*p.svg);

    // Axes carry their labels, and each of the 12 events has its marker.
    std::set<std::string> texts;
    for (const XmlElement* t : findAll(*p.svg, "text")) {
        texts.insert(t->text);
    }
    EXPECT_TRUE(texts.count("time (s)"));
    // The literal is split before the C because C is a hexadecimal digit and would otherwise be
    // read as part of the escape.
    EXPECT_TRUE(
        texts.count("temperature (0.1 \xc2\xb0"
                    "C)"));
    EXPECT_TRUE(texts.count("error code"));
    std::size_t markers = 0;
    for (const XmlElement* g : findAll(*p.svg, "g")) {
        // Adds a bool, so each group of class "event" counts 1 and any other 0.
        markers += g->attributes.count("class") && g->attributes.at("class") == "event";
    }
    EXPECT_EQ(markers, 12u);
}

TEST(Plot, NamesThatNeedEscapingStayWellFormed) {
    TemporaryDirectory dir;
    std::string config = readFile(examplePath("default-config.json"));
    std::string from = "\"name\": \"sensor.room1.t\"";
    // Name and import have to be changed together, as the import refers to the variable by its
    // name. The new name holds <, &, > and quotes, the characters that break XML when written
    // unescaped.
    config.replace(config.find(from), from.size(), "\"name\": \"sensor <a&b> \\\"1\\\"\"");
    config.replace(config.find("\"import\": \"sensor.room1.t\""), 26,
                   "\"import\": \"sensor <a&b> \\\"1\\\"\"");
    writeFile(dir.file("config.json"), config);
    writeFile(dir.file("scenario.json"), R"({"title": "Fish & <chips>", "period": 1, "cycles": 1,
        "record": ["sensor <a&b> \"1\""],
        "events": [{"at": 0, "set": "sensor <a&b> \"1\"", "value": 5, "note": "x < y & 'z'"}]})");
    Plotted p = plot({"--config", dir.file("config.json"), "--scenario", dir.file("scenario.json")});
    ASSERT_TRUE(p.svg);
    // The parser decodes entities, so finding the original name here shows that it was escaped
    // once and not twice.
    EXPECT_EQ(seriesNames(*p.svg), std::vector<std::string>{"sensor <a&b> \"1\""});
    EXPECT_EQ(legendNames(*p.svg), std::vector<std::string>{"sensor <a&b> \"1\""});
    // The scenario has a single cycle, and the check still asks for two points in its line.
    expectPointsInside(*p.svg);
}

TEST(Plot, ConstantSeriesFarFromZeroStaysInsideTheChart) {
    TemporaryDirectory dir;
    std::string config = readFile(examplePath("default-config.json"));
    std::string from = "\"hostVariables\": [";
    // Puts a variable in front of the existing ones, hence the comma at its end. A constant series
    // has no range of its own, and near 10^18 neighbouring doubles lie 128 apart, so a margin of 1
    // added to the value would be lost in rounding and leave a range of zero to divide by.
    config.replace(
        config.find(from), from.size(),
        from + "{\"name\": \"meter\", \"type\": \"T_LONGLONG\", \"default\": \"1000000000000000000\"},");
    writeFile(dir.file("config.json"), config);
    writeFile(dir.file("scenario.json"), R"({"period": 1, "cycles": 3, "record": ["meter"]})");
    Plotted p = plot({"--config", dir.file("config.json"), "--scenario", dir.file("scenario.json")});
    ASSERT_TRUE(p.svg);
    EXPECT_EQ(seriesNames(*p.svg), std::vector<std::string>{"meter"});
    expectPointsInside(*p.svg);
}

TEST(Plot, TwoRoomsExampleHasBothPanelsAndAllSixSeries) {
    Plotted p = plot({"--config", examplePath("two-rooms-config.json"), "--scenario",
                      examplePath("two-rooms-scenario.json")});
    ASSERT_TRUE(p.svg);
    EXPECT_EQ(seriesNames(*p.svg).size(), 6u);
    std::size_t panels = 0;
    for (const XmlElement* g : findAll(*p.svg, "g")) {
        // Panels are counted by class, so that six series squeezed into one chart would not pass.
        panels += g->attributes.count("class") && g->attributes.at("class") == "panel";
    }
    EXPECT_EQ(panels, 2u);
}

namespace {

// A missing attribute and an empty one both give "". The dash checks below rely on this: "" stands
// for a solid line.
std::string attribute(const XmlElement& e, const std::string& name) {
    auto found = e.attributes.find(name);
    return found == e.attributes.end() ? "" : found->second;
}

// Gives the first polyline drawn for the variable, or null if there is none, which callers have to
// check before they use it.
const XmlElement* seriesLine(const XmlElement& svg, const std::string& variable) {
    for (const XmlElement* line : findAll(svg, "polyline")) {
        if (attribute(*line, "data-variable") == variable) {
            return line;
        }
    }
    return nullptr;
}

// The distinct heights of a line, whatever its number of points: a series that steps between three
// levels gives three values.
std::set<double> pointYs(const XmlElement& line) {
    std::set<double> ys;
    std::istringstream points(attribute(line, "points"));
    std::string pair;
    while (points >> pair) {
        ys.insert(std::stod(pair.substr(pair.find(',') + 1)));
    }
    return ys;
}

// The y of the grid line a tick label names (labels sit 4 below their line).
double tickY(const XmlElement& svg, const std::string& text) {
    for (const XmlElement* t : findAll(svg, "text")) {
        // The same word may stand elsewhere in the picture; only right-aligned text is taken as a
        // tick label.
        if (t->text == text && attribute(*t, "text-anchor") == "end") {
            return std::stod(attribute(*t, "y")) - 4;
        }
    }
    // Records the failure and returns a height that no drawn point should have, since a function
    // with a return value cannot use ASSERT.
    ADD_FAILURE() << "no tick \"" << text << "\"";
    return -1;
}

} // namespace

TEST(Plot, AxesCarryTheUnitAndModesTheirNames) {
    Plotted p = plot({});
    ASSERT_TRUE(p.svg);
    std::set<std::string> texts;
    for (const XmlElement* t : findAll(*p.svg, "text")) {
        texts.insert(t->text);
    }
    for (const char* label : {"temperature (0.1 \xc2\xb0"
                              "C)",
                              "error code", "value mode", "time (s)"}) {
        EXPECT_TRUE(texts.count(label)) << label;
    }
    // The value mode is drawn at the level of the mode it selects, each named.
    const XmlElement* mode = seriesLine(*p.svg, "room1.value.mode");
    ASSERT_NE(mode, nullptr);
    // Equal sets mean two things: the line reaches each of the three modes, and it has no point at
    // a height between or beyond them. The heights are compared exactly, so line and label must be
    // placed from the same number.
    std::set<double> levels = {tickY(*p.svg, "follow"), tickY(*p.svg, "manual"), tickY(*p.svg, "hold")};
    EXPECT_EQ(pointYs(*mode), levels);
}

TEST(Plot, AnyOtherModeNumberIsDrawnAsTheModeItActsAs) {
    TemporaryDirectory dir;
    // Without the example's limits, so that a 7 reaches the mapper.
    std::string config = readFile(examplePath("default-config.json"));
    std::string limits = "\"min\": \"0\", \"max\": \"2\", ";
    // The example caps the mode at 2. If the text to remove were no longer there, the 7 might not
    // arrive as a 7 and the test would prove nothing, so it stops here.
    ASSERT_NE(config.find(limits), std::string::npos);
    config.erase(config.find(limits), limits.size());
    writeFile(dir.file("config.json"), config);
    writeFile(dir.file("scenario.json"), R"({"period": 1, "cycles": 20, "record": ["room1.value.mode"],
        "events": [{"at": 5, "mode": "value", "instance": "room1", "to": 2},
                   {"at": 10, "mode": "value", "instance": "room1", "to": 7}]})");
    Plotted p = plot({"--config", dir.file("config.json"), "--scenario", dir.file("scenario.json")});
    ASSERT_TRUE(p.svg);
    const XmlElement* mode = seriesLine(*p.svg, "room1.value.mode");
    ASSERT_NE(mode, nullptr);
    // 2 and 7 both hold: one level after the start, no step at 10 s.
    EXPECT_EQ(pointYs(*mode), (std::set<double>{tickY(*p.svg, "follow"), tickY(*p.svg, "hold")}));
    // Without a unit the axis says only what it shows.
    std::set<std::string> texts;
    // Only the mode is recorded in this run, so a temperature label would mean that an axis was
    // drawn for values the plot does not have.
    for (const XmlElement* t : findAll(*p.svg, "text")) {
        texts.insert(t->text);
    }
    EXPECT_FALSE(
        texts.count("temperature (0.1 \xc2\xb0"
                    "C)"));
}

TEST(Plot, CoincidingSeriesAreDashedApartAndTheLegendShowsHow) {
    Plotted p = plot({});
    ASSERT_TRUE(p.svg);
    const XmlElement* input = seriesLine(*p.svg, "sensor.room1.err");
    const XmlElement* output = seriesLine(*p.svg, "room1.t.out.err");
    ASSERT_TRUE(input && output);
    // The two error series lie on top of each other. The first stays solid and the second is
    // dashed, so that the first shows through the gaps.
    EXPECT_EQ(attribute(*input, "stroke-dasharray"), "");
    std::string dash = attribute(*output, "stroke-dasharray");
    EXPECT_NE(dash, "");
    // Each legend entry's sample line is drawn as its series is.
    for (const XmlElement* group : findAll(*p.svg, "g")) {
        if (attribute(*group, "class") != "legend-entry") {
            continue;
        }
        // at(0) throws if an entry lacks its text or its sample line, so a broken legend fails
        // here instead of being skipped.
        std::string name = findAll(*group, "text").at(0)->text;
        const XmlElement* sample = findAll(*group, "line").at(0);
        const XmlElement* line = seriesLine(*p.svg, name);
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(attribute(*sample, "stroke"), attribute(*line, "stroke")) << name;
        EXPECT_EQ(attribute(*sample, "stroke-dasharray"), attribute(*line, "stroke-dasharray")) << name;
    }
}

TEST(Plot, CrowdedEventNumbersNeitherOverlapNorGoMissing) {
    // From few events to far more than fit: 400 events 7 s apart cover 2793 s of an axis of 86400
    // s, about 3 % of its width, so numbers have to be joined into ranges.
    for (int count : {5, 40, 400}) {
        SCOPED_TRACE(count);
        TemporaryDirectory dir;
        std::string events;
        for (int i = 0; i < count; ++i) {
            events += std::string(i ? "," : "") + "{\"at\": " + std::to_string(3600 + i * 7) +
                      ", \"set\": \"sensor.room1.t\", \"value\": " + std::to_string(200 + i % 9) + "}";
        }
        writeFile(dir.file("scenario.json"),
                  "{\"period\": 1, \"duration\": 86400, \"record\": "
                  "[\"sensor.room1.t\"], \"events\": [" +
                      events + "]}");
        Plotted p = plot({"--scenario", dir.file("scenario.json")});
        ASSERT_TRUE(p.svg);
        // The stretches of x already taken by labels, kept for each height, because labels can
        // only collide within their own row.
        std::map<double, std::vector<std::pair<double, double>>> rows;
        // Events are numbered from 1, so slot 0 stays unused and the vector is one longer than the
        // count.
        std::vector<int> named(count + 1, 0);
        for (const XmlElement* t : findAll(*p.svg, "text")) {
            if (attribute(*t, "class") != "event-label") {
                continue;
            }
            double x = std::stod(attribute(*t, "x"));
            // Labels are centred on x, so each reaches half its width to both sides. The width is
            // the program's own estimate, as no font is measured here.
            double half = estimateTextWidth(t->text, std::stod(attribute(*t, "font-size"))) / 2;
            for (const auto& other : rows[std::stod(attribute(*t, "y"))]) {
                EXPECT_TRUE(x + half < other.first || x - half > other.second) << t->text;
            }
            rows[std::stod(attribute(*t, "y"))].emplace_back(x - half, x + half);
            // The three bytes are an en dash in UTF-8, which is why the second number starts at
            // dash + 3. A label "12–18" names 12 to 18, and a plain "12" is a range of one.
            std::size_t dash = t->text.find("\xe2\x80\x93");
            int first = std::stoi(t->text.substr(0, dash));
            int last = dash == std::string::npos ? first : std::stoi(t->text.substr(dash + 3));
            for (int k = first; k <= last; ++k) {
                // at() throws for a number above the count, so a label that names an event that
                // does not exist fails too.
                ++named.at(k);
            }
        }
        // Counts the events named exactly once. One that is missing and one that stands in two
        // ranges both lower the count, so neither can make up for the other.
        EXPECT_EQ(std::count(named.begin() + 1, named.end(), 1), count) << "each event named once";
        EXPECT_LE(rows.size(), 3u);
    }
}

// The other tests take a parsed tree as proof of well-formed SVG, which holds only if the parser
// is strict. The rows are an unclosed element, a wrong end tag, a repeated attribute, an entity
// XML does not define, an unquoted value, a second root and a bare <.
TEST(XmlCheck, RefusesWhatIsNotWellFormed) {
    for (const char* bad : {"<svg>", "<svg></g>", "<svg a=\"1\" a=\"2\"/>", "<svg>&nbsp;</svg>", "<svg a=1/>",
                            "<svg/><svg/>", "<svg>a < b</svg>"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseXml(bad), std::runtime_error);
    }
    // The accepted document has a declaration, single quotes, an empty child and a newline after
    // the root. The text expected is the root's own, with its entity decoded.
    EXPECT_EQ(parseXml("<?xml version=\"1.0\"?>\n<svg x='&lt;'><g/>t&amp;</svg>\n")->text, "t&");
}

// A recording's time axis: whatever the span, a few ticks, each on a whole
// step of UTC (a minute, an hour, a day, whole weeks past a week), inside the run.
TEST(Plot, WallClockTicksFallOnWholeUtcStepsAtAnySpan) {
    // Used directly, since a picture would show only the labels and not the exact milliseconds.
    // The start is deliberately 123 ms past a full second, so that ticks counted from the start of
    // the run instead of from UTC would fail.
    korvanesim::ReportClock clock;
    clock.originEpochMs = 1772427600123LL; // 2026-03-02 05:00:00.123 UTC
    const long long second = 1000, hour = 3600 * second, day = 24 * hour;
    // Each expected step is a tenth of the span, rounded up to a round one: 3 s to 5 s, 1.8 h to 2
    // h, 36.5 days to 42 days. Multiples of 42 days count from 1970-01-01; the run starts on day
    // 20514 and the next multiple is 489 * 42 = 20538, 24 days later, hence 03-26.
    struct Case {
        long long spanMs;
        long long stepMs;
        const char* firstLabel;
    } cases[] = {{30 * second, 5 * second, "05:00:05"},
                 {18 * hour, 2 * hour, "06:00"},
                 {10 * day, day, "03-03"},
                 {365 * day, 6 * 7 * day, "03-26"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spanMs);
        long long stepMs = 0;
        // Ticks come back as milliseconds since the start of the run, and the chosen step through
        // the last argument. In the first case the first tick is 4877, which is 05:00:05 less
        // 05:00:00.123.
        std::vector<long long> ticks = clock.ticks(0, c.spanMs, 10, stepMs);
        EXPECT_EQ(stepMs, c.stepMs);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_LE(ticks.size(), 11u);
        for (long long t : ticks) {
            // The origin has to be added before the division, as it is the time of day that must
            // be round and not the distance from the start.
            EXPECT_EQ((clock.originEpochMs + t) % stepMs, 0);
            EXPECT_GE(t, 0);
            EXPECT_LE(t, c.spanMs);
        }
        EXPECT_EQ(clock.tickLabel(ticks.front(), stepMs, c.spanMs), c.firstLabel);
    }
}
