#ifndef KORVANE_SIM_REPORT_HTML_REPORT_H
#define KORVANE_SIM_REPORT_HTML_REPORT_H

#include <string>
#include <vector>

namespace korvanesim {

// One build compared: "new", "against", or the plug-in a test ran.
struct HtmlBuild {
    std::string role;
    std::string file;
    std::string version; // "Korvane 0.3.13, zobase 1.0.0"
    std::string build; // "build-id ..., commit ..."
};

struct HtmlScenario {
    std::string name;
    std::string result; // "PASS", "FAIL" or "ERROR"
    std::string counts; // as the terminal's line says them
    std::vector<std::string> failures; // each with its first divergence and tolerance
    std::vector<std::string> lines; // the rest of what the terminal said of it
    std::vector<std::string> figures; // inline SVG
    std::string dataFile; // every cycle the figures thin, beside the page; may be empty
};

struct HtmlPage {
    std::string title;
    bool passed = false;
    std::string verdict; // the terminal's last line
    std::vector<HtmlBuild> builds;
    std::vector<HtmlScenario> scenarios;
    std::string footnote;
};

// One self-contained page: inline style and SVG, no script, and a content
// security policy that forbids every fetch. The verdict is the element with
// id "verdict" (class "pass" or "fail"); each scenario a <section
// class="scenario"> with its result in data-result.
std::string formatHtmlReport(const HtmlPage& page);

// Makes the folder --html names (OutputError when it cannot be one).
void makeReportFolder(const std::string& path);

// An SVG document as an element to place inline: its XML declaration dropped.
std::string inlineSvg(const std::string& svgDocument);

} // namespace korvanesim

#endif
