/*
 * Builds the whole HTML page as one string, in reading order: title, verdict, builds, scenarios,
 * footnote. Parts whose data is empty are left out with their headings or lists, so a page without
 * builds shows no empty table. Text goes through xmlEscaped on its way in, whereas figures are
 * inserted as markup. The two helpers serve the caller around that: one makes the folder the page
 * goes into, the other prepares an SVG document for use as a figure.
 */
#include "simulator/report/HtmlReport.h"

#include <filesystem>
#include <system_error>

#include "hostkit/InputError.h"
#include "simulator/report/XmlText.h"

namespace korvanesim {

namespace {

// The selectors have to match the ids and classes formatHtmlReport writes. PASS, FAIL and ERROR
// are the scenario results themselves, used as class names.
const char* const STYLE =
    "body{font-family:'DejaVu Sans',Arial,sans-serif;margin:24px;color:#222;max-width:1000px}"
    "#verdict{font-size:22px;font-weight:bold;padding:12px 16px;border-radius:4px}"
    "#verdict.pass{background:#e8f5e9;color:#1b5e20}#verdict.fail{background:#ffebee;color:#b71c1c}"
    "table{border-collapse:collapse;margin:12px 0}td,th{border:1px solid #ccc;padding:4px 8px;text-align:left;"
    "font-size:13px;vertical-align:top}td.id{font-family:monospace;word-break:break-all}"
    "section.scenario{border-top:1px solid #ccc;margin-top:20px;padding-top:8px}"
    ".result{font-weight:bold;margin-right:8px}.PASS{color:#1b5e20}.FAIL,.ERROR{color:#b71c1c}"
    "li.failure{color:#b71c1c}ul{font-size:13px;font-family:monospace}figure{margin:8px 0}figure svg{max-width:100%;height:auto}"
    "p.note{font-size:12px;color:#555}";

} // namespace

void makeReportFolder(const std::string& path) {
    std::error_code failed;
    std::filesystem::create_directories(path, failed);
    // The second test catches a path that exists but is no folder when no error code was set; the
    // message then ends without a system reason.
    if (failed || !std::filesystem::is_directory(path)) {
        throw korvanekit::OutputError("--html " + path + ": cannot make the folder" +
                                      (failed ? ": " + failed.message() : std::string()));
    }
}

std::string inlineSvg(const std::string& svgDocument) {
    // The declaration is taken to fill the first line, so everything up to the first newline goes.
    // A document that starts with one and has no newline gives an empty string.
    if (svgDocument.compare(0, 5, "<?xml") == 0) {
        std::size_t end = svgDocument.find('\n');
        return end == std::string::npos ? std::string() : svgDocument.substr(end + 1);
    }
    return svgDocument;
}

std::string formatHtmlReport(const HtmlPage& page) {
    // The policy starts from 'none', which would block the page's own style element too;
    // 'unsafe-inline' for styles lets it apply.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "style-src 'unsafe-inline'\">\n<title>" +
                      xmlEscaped(page.title) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    out += "<h1>" + xmlEscaped(page.title) + "</h1>\n";
    out += std::string("<div id=\"verdict\" class=\"") + (page.passed ? "pass" : "fail") + "\">" +
           xmlEscaped(page.verdict) + "</div>\n";
    if (!page.builds.empty()) {
        out += "<h2>Builds</h2>\n<table class=\"builds\">\n<tr><th></th><th>file</th><th>version</th><th>build</th></tr>\n";
        for (const HtmlBuild& b : page.builds) {
            out += "<tr><th>" + xmlEscaped(b.role) + "</th><td class=\"id\">" + xmlEscaped(b.file) + "</td><td>" +
                   xmlEscaped(b.version) + "</td><td class=\"id\">" + xmlEscaped(b.build) + "</td></tr>\n";
        }
        out += "</table>\n";
    }
    for (const HtmlScenario& s : page.scenarios) {
        // The result appears three times: in data-result for programs, as a class for the colour,
        // and as the visible word.
        out += "<section class=\"scenario\" data-result=\"" + xmlEscaped(s.result) + "\">\n<h2><span class=\"result " +
               xmlEscaped(s.result) + "\">" + xmlEscaped(s.result) + "</span>" + xmlEscaped(s.name) + "</h2>\n";
        if (!s.counts.empty()) {
            out += "<p class=\"counts\">" + xmlEscaped(s.counts) + "</p>\n";
        }
        // One list holds both kinds of line, failures first, so it is opened when either is
        // present.
        if (!s.failures.empty() || !s.lines.empty()) {
            out += "<ul>\n";
            for (const std::string& f : s.failures) {
                out += "<li class=\"failure\">" + xmlEscaped(f) + "</li>\n";
            }
            for (const std::string& l : s.lines) {
                out += "<li>" + xmlEscaped(l) + "</li>\n";
            }
            out += "</ul>\n";
        }
        for (const std::string& figure : s.figures) {
            // Escaping here would show the SVG as source text, so text inside a figure must
            // already be escaped when it arrives.
            out += "<figure>\n" + figure + "</figure>\n";
        }
        if (!s.dataFile.empty()) {
            out += "<p class=\"note\">Every cycle: <a class=\"data\" href=\"" + xmlEscaped(s.dataFile) + "\">" +
                   xmlEscaped(s.dataFile) + "</a></p>\n";
        }
        out += "</section>\n";
    }
    if (!page.footnote.empty()) {
        out += "<p class=\"note\">" + xmlEscaped(page.footnote) + "</p>\n";
    }
    return out + "</body>\n</html>\n";
}

} // namespace korvanesim
