// korvane-sim's plots as a person sees them: each is rendered in headless
// Chromium, every text label is measured where the browser put it, and no
// label may overlap another or leave the canvas. A screenshot of each is kept
// in the build tree for a look.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../simulator/SimulatorProcess.h"

using namespace simtest;

namespace {

// Writes the box of every <text> of the page's SVG into the DOM, relative to
// the SVG's own origin. Everything outside printable ASCII is escaped so that
// the dumped DOM carries the JSON unchanged.
const char* const MEASURE_SCRIPT = R"(
(function () {
  const svg = document.querySelector('svg');
  const canvas = svg.getBoundingClientRect();
  const labels = [];
  for (const text of svg.querySelectorAll('text')) {
    const box = text.getBoundingClientRect();
    labels.push({text: text.textContent, x: box.left - canvas.left, y: box.top - canvas.top,
                 w: box.width, h: box.height});
  }
  const json = JSON.stringify({width: canvas.width, height: canvas.height, labels: labels});
  const out = document.createElement('pre');
  out.id = 'label-boxes';
  out.style.display = 'none';
  out.textContent = json.replace(/[^\x20-\x7e]|[&<>]/g,
      c => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  document.body.appendChild(out);
})();
)";

// Wraps text for the shell command in runChromium. Nothing is special between single quotes except
// the quote itself, so each one closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Chromium must be there: a missing browser fails the test rather than
// skipping the look it stands for.
std::string findChromium() {
    const char* path = std::getenv("PATH");
    // An unset PATH is read as an empty one: the loop finds no directory and the result is empty.
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH stands for the current directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/chromium";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    // Callers assert that the path is not empty before they run anything.
    return "";
}

// Runs headless Chromium on a page; its standard output goes to outPath.
void runChromium(const std::string& chromium, const std::string& profile,
                 const std::vector<std::string>& arguments, const std::string& page,
                 const std::string& outPath) {
    // A browser that hangs is ended after 120 seconds; timeout then exits with a non-zero status,
    // which the assertion below reports.
    std::string command = "timeout 120 " + shellQuote(chromium);
    // The profile directory comes from the caller. Each run in a test is given a fresh one, so no
    // state carries over from the run before.
    std::vector<std::string> all = {"--headless",
                                    "--disable-gpu",
                                    "--disable-quic",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--hide-scrollbars",
                                    "--user-data-dir=" + profile};
    // Chromium's sandbox refuses to start as root.
    if (::geteuid() == 0) {
        all.push_back("--no-sandbox");
    }
    all.insert(all.end(), arguments.begin(), arguments.end());
    for (const std::string& argument : all) {
        command += " " + shellQuote(argument);
    }
    // The two streams go to separate files, so that log lines cannot end up in a dumped DOM.
    // consoleLines() reads the .err file afterwards.
    command += " " + shellQuote("file://" + page) + " > " + shellQuote(outPath) + " 2> " +
               shellQuote(outPath + ".err");
    int status = std::system(command.c_str());
    // A fatal assertion returns only from this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(status, 0) << command << "\n" << readFile(outPath + ".err");
}

// One text label as the page's script measured it: x and y are the top left corner relative to the
// SVG's own, in CSS pixels.
struct Label {
    std::string text;
    double x, y, w, h;
};

std::string describe(const Label& label) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << '"' << label.text << "\" at (" << label.x << ", " << label.y
        << ") size " << label.w << " x " << label.h;
    return out.str();
}

// One parameter of the plot test. The name also becomes part of the test's name and the
// screenshot's file name, so it must be unique and keep to letters, digits and underscores.
struct Scenario {
    const char* name;
    // Added after the arguments common to all scenarios; an empty list plots the simulator's
    // default run.
    std::vector<std::string> arguments;
};

// GoogleTest finds this by argument type and uses it in its messages; without it a parameter is
// printed as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class PlotInBrowser : public ::testing::TestWithParam<Scenario> {};

// The simulator writes an SVG, a first browser run measures its labels and hands the boxes back
// through the dumped DOM, and a second run takes the screenshot at the measured size. The boxes
// are checked last, so a plot with bad labels still leaves its picture behind.
TEST_P(PlotInBrowser, LabelsNeitherOverlapNorLeaveTheCanvas) {
    std::string chromium = findChromium();
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH; scripts/test installs it";

    TemporaryDirectory dir;
    std::vector<std::string> arguments = {"--quiet", "--plot", dir.file("plot.svg")};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ProcessResult run = runSimulator(arguments, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    // The SVG inline in a page of no margin, so page and canvas coordinates agree.
    std::string svg = readFile(dir.file("plot.svg"));
    // An XML declaration has no place inside an HTML body, so it is cut off, up to and including
    // its "?>".
    if (svg.compare(0, 5, "<?xml") == 0) {
        svg.erase(0, svg.find("?>") + 2);
    }
    std::string page = dir.file("plot.html");
    // The script stands after the SVG because it runs as soon as it is parsed and must find the
    // finished drawing.
    writeFile(page,
              "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
              "<style>html, body { margin: 0; padding: 0; }</style></head><body>" +
                  svg + "<script>" + MEASURE_SCRIPT + "</script></body></html>\n");

    ASSERT_NO_FATAL_FAILURE(
        runChromium(chromium, dir.file("profile-dom"), {"--dump-dom"}, page, dir.file("dom.html")));
    std::string dom = readFile(dir.file("dom.html"));
    // The dump also holds the script's source, which names the id in single quotes. Searching for
    // the whole opening tag finds only the element that the script added.
    std::size_t begin = dom.find("<pre id=\"label-boxes\"");
    ASSERT_NE(begin, std::string::npos) << "the page's script wrote no boxes:\n" << dom;
    // The tag carries a style attribute too, so the JSON starts after the next ">".
    begin = dom.find('>', begin) + 1;
    std::size_t end = dom.find("</pre>", begin);
    ASSERT_NE(end, std::string::npos) << dom;
    // The script escapes "<", ">" and "&", so the text needs no entity decoding and no label can
    // contain the closing tag searched for above.
    nlohmann::json measured = nlohmann::json::parse(dom.substr(begin, end - begin));
    double width = measured.at("width").get<double>();
    double height = measured.at("height").get<double>();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);

    // The result of mkdir is not looked at, because it reports an error when the directory already
    // exists.
    std::string shots = KORVANE_PLOT_SHOTS_DIR;
    ::mkdir(shots.c_str(), 0755);
    std::string shot = shots + "/" + GetParam().name + ".png";
    std::ostringstream size;
    // Rounded up, so that a canvas of fractional size is not cropped: 900.4 needs a window of 901.
    size << "--window-size=" << static_cast<int>(std::ceil(width)) << ","
         << static_cast<int>(std::ceil(height));
    ASSERT_NO_FATAL_FAILURE(runChromium(chromium, dir.file("profile-shot"),
                                        {size.str(), "--screenshot=" + shot}, page, dir.file("shot.out")));
    std::cout << "screenshot: " << shot << "\n";

    std::vector<Label> labels;
    for (const nlohmann::json& item : measured.at("labels")) {
        labels.push_back(Label{item.at("text").get<std::string>(), item.at("x").get<double>(),
                               item.at("y").get<double>(), item.at("w").get<double>(),
                               item.at("h").get<double>()});
    }
    // With no labels the loops below would check nothing and the test would pass.
    ASSERT_FALSE(labels.empty());
    // Boxes are the font's full line height, so rows need no gap beyond a
    // touch of slack for rounding; side by side, labels closer than about a
    // space read as one ("1415").
    const double slack = 0.5;
    const double gap = 3;
    for (const Label& label : labels) {
        // Non-fatal checks from here on, so that one run reports every misplaced label.
        EXPECT_GT(label.w, 0) << describe(label) << " is not drawn";
        if (label.x < -slack || label.y < -slack || label.x + label.w > width + slack ||
            label.y + label.h > height + slack) {
            ADD_FAILURE() << describe(label) << " leaves the canvas of " << width << " x " << height;
        }
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Starting at i + 1 compares each pair once and no label with itself.
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            const Label& a = labels[i];
            const Label& b = labels[j];
            // Length of the shared stretch; a negative value is the distance between the boxes. A
            // label from 10 to 30 beside one that starts at 32 gives -2, which is closer than the
            // gap of 3 and counts as running together; one starting at 33 gives -3 and passes.
            double across = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
            double down = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
            // Both directions must be close. Rows at 0 to 12 and 12 to 24 share no height, so
            // labels stacked above each other pass however much their widths overlap.
            if (across > -gap && down > slack) {
                ADD_FAILURE() << describe(a) << " overlaps or runs into " << describe(b);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, PlotInBrowser,
                         ::testing::Values(Scenario{"default", {}},
                                           Scenario{"two_rooms",
                                                    {"--config", examplePath("two-rooms-config.json"),
                                                     "--scenario", examplePath("two-rooms-scenario.json")}},
                                           Scenario{"day", {"--scenario", examplePath("day-scenario.json")}}),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, hence
                             // two_rooms rather than a hyphen.
                             return std::string(info.param.name);
                         });

// What the page said on Chromium's console (its log on standard error).
std::string consoleLines(const std::string& chromiumErr) {
    std::string console;
    std::istringstream said(readFile(chromiumErr));
    for (std::string line; std::getline(said, line);) {
        // Other log lines are the browser's own and are dropped, so an empty result means that no
        // line carried either word.
        if (line.find("CONSOLE") != std::string::npos || line.find("Refused") != std::string::npos) {
            console += line + "\n";
        }
    }
    return console;
}

// A test run's page says what the run printed: its last line, and each
// scenario's result with its counts.
TEST(HtmlReportInBrowser, ATestRunsPageSaysWhatTheRunPrinted) {
    std::string chromium = findChromium();
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH; scripts/test installs it";
    TemporaryDirectory dir;
    ProcessResult run = runSimulator({"test", KORVANE_EXAMPLES_DIR, "--against", KORVANE_CHANGED_LIBRARY_FILE,
                                      "--jobs", "2", "--html", dir.file("report")});
    // Status 1 is the expected outcome here: the verdict looked for below has the class "fail".
    ASSERT_EQ(run.exitStatus, 1) << run.out << run.err;
    // Logging to standard error is what brings the page's console messages into the .err file.
    ASSERT_NO_FATAL_FAILURE(runChromium(chromium, dir.file("profile"), {"--dump-dom", "--enable-logging=stderr", "--v=0"},
                                        dir.file("report/index.html"), dir.file("dom.html")));
    EXPECT_EQ(consoleLines(dir.file("dom.html.err")), "");
    const std::string dom = readFile(dir.file("dom.html"));
    // The last line with its newline. The search starts at size - 2 to step over the final
    // newline: for "a\nb\n" it finds the one at index 1 and yields "b\n". With a single line, npos
    // + 1 wraps to 0 and takes the whole text.
    const std::string verdict = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    EXPECT_NE(dom.find("<div id=\"verdict\" class=\"fail\">" + verdict.substr(0, verdict.size() - 1) + "</div>"),
              std::string::npos)
        << verdict << dom.substr(0, 1500);
    // Groups are the result, the scenario's path and its counts. The counts may contain commas,
    // since the match runs on to the last comma before the seconds; the duration is not looked for
    // on the page.
    const std::regex line("(PASS|FAIL)  ([^ ]+) \\(([^\n]*), [0-9.]+ s\\)\n");
    int lines = 0;
    for (std::sregex_iterator at(run.out.begin(), run.out.end(), line), end; at != end; ++at, ++lines) {
        const std::smatch& m = *at;
        const std::string section = "<section class=\"scenario\" data-result=\"" + m[1].str() +
                                    "\">\n<h2><span class=\"result " + m[1].str() + "\">" + m[1].str() +
                                    "</span>" + m[2].str() + "</h2>\n<p class=\"counts\">" + m[3].str() + "</p>";
        EXPECT_NE(dom.find(section), std::string::npos) << section;
    }
    // Every scenario the run found, in examples/ and its folders.
    int scenarios = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KORVANE_EXAMPLES_DIR)) {
        const std::string name = entry.path().filename().string();
        // The suffix has 13 characters and a name must be longer, so day-scenario.json counts and
        // a bare scenario.json does not. The length test comes first because size() - 13 would
        // wrap around for a shorter name.
        scenarios += name.size() > 13 && name.compare(name.size() - 13, 13, "scenario.json") == 0 ? 1 : 0;
    }
    // Guards the equality below, which would also hold if neither side had found anything.
    EXPECT_GE(scenarios, 5);
    EXPECT_EQ(lines, scenarios) << run.out;

    // Each scenario's plots: its overlay with the --against run, a deviation
    // panel per variable the run printed as diverging, and every cycle in the
    // CSV beside the page, whose new-run columns are the scenario's own trace.
    const std::regex sectionStart("<section class=\"scenario\" data-result=\"[A-Z]+\">\n<h2>.*?</span>([^<]+)</h2>");
    int sections = 0;
    for (std::sregex_iterator at(dom.begin(), dom.end(), sectionStart), end; at != end; ++at, ++sections) {
        const std::string path = (*at)[1].str();
        // Cut at the section's own closing tag, so that the counts below do not take in the
        // scenarios that follow.
        const std::size_t from = static_cast<std::size_t>(at->position());
        const std::string section = dom.substr(from, dom.find("</section>", from) - from);
        SCOPED_TRACE(path);
        const std::regex series("<polyline class=\"series\"");
        // The run's lines at least; a reference within its tolerance lies on its run's line, undrawn.
        EXPECT_GE(std::distance(std::sregex_iterator(section.begin(), section.end(), series), std::sregex_iterator()), 1);
        const std::regex panel("class=\"deviation-panel\"");
        // The path goes into a pattern, so its special characters are escaped first: the "." of
        // ".json" becomes "\." and matches only a dot.
        const std::regex diverging(std::regex_replace(path, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                                   ": --against [^\n]*: [^ ]+: first divergence");
        EXPECT_EQ(std::distance(std::sregex_iterator(section.begin(), section.end(), panel), std::sregex_iterator()),
                  std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), diverging), std::sregex_iterator()));
        std::smatch link;
        ASSERT_TRUE(std::regex_search(section, link, std::regex("<a class=\"data\" href=\"([^\"]+)\">")));
        // The scenario is run again by itself for a trace to compare with. own.csv is rewritten on
        // each pass of the loop.
        ProcessResult own = runSimulator({"--quiet", "--scenario", path, "--csv", dir.file("own.csv")});
        ASSERT_EQ(own.exitStatus, 0) << own.err;
        // The link is relative to the page, hence the report directory in front.
        std::istringstream full(readFile(dir.file("report/" + link[1].str())));
        std::istringstream expected(readFile(dir.file("own.csv")));
        std::size_t rows = 0;
        // The scenario's own rows drive the loop and the report's row is read inside it. A report
        // that is too short fails here, and one that is too long is caught after the loop.
        for (std::string wide, mine; std::getline(expected, mine); ++rows) {
            ASSERT_TRUE(std::getline(full, wide)) << "row " << rows << " missing";
            const std::size_t columns = static_cast<std::size_t>(std::count(mine.begin(), mine.end(), ',')) + 1;
            std::size_t cut = 0;
            // Finds the comma that ends the scenario's last column in the wider row. With "0,5"
            // against "0,5,6" there are two columns: cut goes to 1, then 3, and the first three
            // characters are compared. If the wide row has no further column, cut becomes npos and
            // the whole row is compared.
            for (std::size_t c = 0; c < columns && cut != std::string::npos; ++c) {
                cut = wide.find(',', cut + (c == 0 ? 0 : 1));
            }
            ASSERT_EQ(wide.substr(0, cut), mine) << "row " << rows;
        }
        EXPECT_GE(rows, 2u) << "a header and a cycle at least";
        std::string more;
        EXPECT_FALSE(std::getline(full, more)) << "a row more than the run: " << more;
    }
    // With the earlier count of lines, this ties the files on disk, the printed lines and the
    // page's sections to one number.
    EXPECT_EQ(sections, scenarios);

    std::string shots = KORVANE_PLOT_SHOTS_DIR;
    ::mkdir(shots.c_str(), 0755);
    const std::string shot = shots + "/test-run.png";
    ASSERT_NO_FATAL_FAILURE(runChromium(chromium, dir.file("profile-shot"),
                                        {"--window-size=1050,5200", "--screenshot=" + shot},
                                        dir.file("report/index.html"), dir.file("shot.out")));
    std::cout << "screenshot: " << shot << "\n";
}

// A diff's HTML report as a person opens it: a reference one unit off for
// six cycles of a replayed recording. The page loads with nothing said on the
// console (no fetch refused, no error), and says what the run printed.
TEST(HtmlReportInBrowser, AOneUnitDivergenceShowsWithTheRunsVerdict) {
    std::string chromium = findChromium();
    ASSERT_FALSE(chromium.empty()) << "chromium is not on PATH; scripts/test installs it";
    TemporaryDirectory dir;
    const std::string scenario = examplePath("room1-history-scenario.json");
    // The reference is made from this run's own trace, so the six edited rows are the only
    // difference the diff can find.
    ProcessResult traced = runSimulator({"--quiet", "--scenario", scenario, "--csv", dir.file("run.csv")});
    ASSERT_EQ(traced.exitStatus, 0) << traced.err;
    std::istringstream rows(readFile(dir.file("run.csv")));
    std::string reference, row;
    int changed = 0;
    // time_s,sensor.room1.t,room1.t.out,...: the output one unit up from 3144 s to 3149 s.
    const std::regex shifted("(314[4-9]),([^,]*),([^,]*),(.*)");
    while (std::getline(rows, row)) {
        std::smatch cells;
        // The whole row must match, so the header and all rows outside 3144 to 3149 pass through
        // as they are.
        if (std::regex_match(row, cells, shifted)) {
            // Only the third cell changes: 3144,21.5,215,1 becomes 3144,21.5,216,1. The cell must
            // hold a whole number, as stoll would drop a fraction.
            row = cells[1].str() + "," + cells[2].str() + "," + std::to_string(std::stoll(cells[3]) + 1) + "," +
                  cells[4].str();
            ++changed;
        }
        // getline removed the newline, so it is put back for every row, changed or not.
        reference += row + "\n";
    }
    // Fewer would mean that the trace lacks some of these seconds and the expectations below no
    // longer fit the reference.
    ASSERT_EQ(changed, 6);
    writeFile(dir.file("reference.csv"), reference);
    ProcessResult diff = runSimulator(
        {"diff", "--scenario", scenario, "--reference", dir.file("reference.csv"), "--html", dir.file("report")});
    // As for the test run, a divergence ends the program with status 1.
    ASSERT_EQ(diff.exitStatus, 1) << diff.out << diff.err;
    const std::string verdict = diff.out.substr(diff.out.rfind('\n', diff.out.size() - 2) + 1);
    EXPECT_EQ(verdict, "1 of 4 recorded variables diverge\n");
    std::smatch divergence;
    // The match takes the rest of the line, so the page is later searched for the same sentence,
    // word for word.
    ASSERT_TRUE(std::regex_search(diff.out, divergence, std::regex("room1.t.out: first divergence at 3144 s[^\n]*")));

    const std::string page = dir.file("report/index.html");
    ASSERT_NO_FATAL_FAILURE(runChromium(chromium, dir.file("profile-dom"),
                                        {"--dump-dom", "--enable-logging=stderr", "--v=0"}, page,
                                        dir.file("dom.html")));
    EXPECT_EQ(consoleLines(dir.file("dom.html.err")), "") << "the page said this on the console";
    std::string dom = readFile(dir.file("dom.html"));
    EXPECT_NE(dom.find("<div id=\"verdict\" class=\"fail\">" + verdict.substr(0, verdict.size() - 1) + "</div>"),
              std::string::npos)
        << dom.substr(0, 2000);
    EXPECT_NE(dom.find(divergence.str()), std::string::npos) << "the page lacks the run's line " << divergence.str();
    EXPECT_NE(dom.find("<section class=\"scenario\" data-result=\"FAIL\">"), std::string::npos);
    // The diverging variable has its deviation panel, with its six samples outside; the others none.
    std::smatch panel;
    ASSERT_TRUE(std::regex_search(dom, panel, std::regex("<svg class=\"deviation-panel\"[^>]*data-variable=\"([^\"]*)\"")));
    EXPECT_EQ(panel[1], "room1.t.out");
    const std::regex anyPanel("class=\"deviation-panel\"");
    // Counted over the whole page, so the panel found above is the only one.
    EXPECT_EQ(std::distance(std::sregex_iterator(dom.begin(), dom.end(), anyPanel), std::sregex_iterator()), 1);
    // 3144 s is 52 min 24 s, the first diverging cycle on a clock that reads 05:00:00 at zero.
    EXPECT_NE(dom.find("05:52:24"), std::string::npos) << "the recording's clock is not on the page";

    std::string shots = KORVANE_PLOT_SHOTS_DIR;
    ::mkdir(shots.c_str(), 0755);
    const std::string shot = shots + "/diff-one-unit.png";
    ASSERT_NO_FATAL_FAILURE(runChromium(chromium, dir.file("profile-shot"),
                                        {"--window-size=1050,1500", "--screenshot=" + shot}, page,
                                        dir.file("shot.out")));
    std::cout << "screenshot: " << shot << "\n";
}

} // namespace
