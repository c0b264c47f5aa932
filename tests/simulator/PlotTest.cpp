// The plot is well-formed SVG with one series per recorded variable, each
// drawn inside the chart, and a legend entry for each.
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "SimulatorProcess.h"
#include "XmlCheck.h"

using namespace simtest;

namespace {

struct Plotted {
    std::unique_ptr<XmlElement> svg;
    std::string text;
};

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

std::vector<std::string> seriesNames(const XmlElement& svg) {
    std::vector<std::string> names;
    for (const XmlElement* line : findAll(svg, "polyline")) {
        if (line->attributes.count("class") && line->attributes.at("class") == "series") {
            names.push_back(line->attributes.at("data-variable"));
        }
    }
    return names;
}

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

void expectPointsInside(const XmlElement& svg) {
    std::istringstream box(svg.attributes.at("viewBox"));
    double x0, y0, width, height;
    box >> x0 >> y0 >> width >> height;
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
    EXPECT_TRUE(texts.count("temperature"));
    EXPECT_TRUE(texts.count("error code / mode"));
    std::size_t markers = 0;
    for (const XmlElement* g : findAll(*p.svg, "g")) {
        markers += g->attributes.count("class") && g->attributes.at("class") == "event";
    }
    EXPECT_EQ(markers, 12u);
}

TEST(Plot, NamesThatNeedEscapingStayWellFormed) {
    TemporaryDirectory dir;
    std::string config = readFile(examplePath("default-config.json"));
    std::string from = "\"name\": \"sensor.room1.t\"";
    config.replace(config.find(from), from.size(), "\"name\": \"sensor <a&b> \\\"1\\\"\"");
    config.replace(config.find("\"import\": \"sensor.room1.t\""), 26, "\"import\": \"sensor <a&b> \\\"1\\\"\"");
    writeFile(dir.file("config.json"), config);
    writeFile(dir.file("scenario.json"), R"({"title": "Fish & <chips>", "period": 1, "cycles": 1,
        "record": ["sensor <a&b> \"1\""],
        "events": [{"at": 0, "set": "sensor <a&b> \"1\"", "value": 5, "note": "x < y & 'z'"}]})");
    Plotted p = plot({"--config", dir.file("config.json"), "--scenario", dir.file("scenario.json")});
    ASSERT_TRUE(p.svg);
    EXPECT_EQ(seriesNames(*p.svg), std::vector<std::string>{"sensor <a&b> \"1\""});
    EXPECT_EQ(legendNames(*p.svg), std::vector<std::string>{"sensor <a&b> \"1\""});
    expectPointsInside(*p.svg);
}

TEST(Plot, ConstantSeriesFarFromZeroStaysInsideTheChart) {
    TemporaryDirectory dir;
    std::string config = readFile(examplePath("default-config.json"));
    std::string from = "\"hostVariables\": [";
    config.replace(config.find(from), from.size(),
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
        panels += g->attributes.count("class") && g->attributes.at("class") == "panel";
    }
    EXPECT_EQ(panels, 2u);
}

TEST(XmlCheck, RefusesWhatIsNotWellFormed) {
    for (const char* bad : {"<svg>", "<svg></g>", "<svg a=\"1\" a=\"2\"/>", "<svg>&nbsp;</svg>",
                            "<svg a=1/>", "<svg/><svg/>", "<svg>a < b</svg>"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseXml(bad), std::runtime_error);
    }
    EXPECT_EQ(parseXml("<?xml version=\"1.0\"?>\n<svg x='&lt;'><g/>t&amp;</svg>\n")->text, "t&");
}
