/*
 * Formats test results as a JUnit XML report, built as one string. The cases are grouped into
 * suites by class name; for each suite the counts and the formatted cases are gathered in one
 * pass, since the counts belong in the opening tag that precedes them. Text from outside goes
 * through escaping that also replaces what XML cannot carry, with one form for attributes and one
 * for character data.
 */
#include "simulator/JunitReport.h"

#include <cstdio>

namespace korvanesim {

namespace {

const char* const REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at text[at] that XML 1.0 may
// carry, or 0.
std::size_t xmlCharLength(const std::string& text, std::size_t at) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // The leading bits give the length: 0 for one byte, 110 for two, 1110 for three, 11110 for
    // four. A stray continuation byte such as 0x80 matches none of them and gives 0.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // The mask keeps the payload bits of the lead byte, and each following byte adds six. For 0xC3
    // 0xA9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
    unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next >> 6) != 2) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // The lowest code that needs each length, indexed by length, so that overlong forms are
    // refused: 0xC0 0xAF decodes to 0x2F, which is below 0x80.
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool allowed = (code >= 0x20 || code == 0x9 || code == 0xA || code == 0xD) &&
                   !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF &&
                   code <= 0x10FFFF && code >= smallest[length];
    return allowed ? length : 0;
}

// Control characters and broken UTF-8 (a file name, a library message) cannot
// be carried by XML 1.0, not even as references; they become U+FFFD so that
// the report stays readable by every CI server.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = xmlCharLength(text, at);
        char c = text[at];
        if (length == 0) {
            out += REPLACEMENT;
            // Only one byte is skipped, so a valid character right after a broken sequence is
            // still read.
            ++at;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // An XML parser turns a raw line break or tab in an attribute into a space; as a reference
        // it survives.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

// Character data keeps its line breaks readable.
std::string escapedText(const std::string& text) {
    std::string out = escaped(text);
    std::string::size_type at = 0;
    // Each match stems from a real newline: an ampersand in the input has already become &amp;, so
    // a literal "&#10;" in the text now reads "&amp;#10;" and is not found.
    while ((at = out.find("&#10;", at)) != std::string::npos) {
        out.replace(at, 5, "\n");
        ++at;
    }
    return out;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Running totals for one suite or the whole report. A case with an error counts as an error even
// if it also has failures, so it is never counted twice; formatCase() makes the same choice.
struct Counts {
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t errors = 0;
    double seconds = 0;

    void add(const JunitTestCase& c) {
        ++tests;
        failures += c.error.empty() && !c.failures.empty() ? 1 : 0;
        errors += c.error.empty() ? 0 : 1;
        seconds += c.seconds;
    }
    std::string attributes() const {
        return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
               "\" errors=\"" + std::to_string(errors) + "\"";
    }
};

std::string formatCase(const JunitTestCase& c) {
    std::string xml = "    <testcase classname=\"" + escaped(c.classname) + "\" name=\"" + escaped(c.name) +
                      "\" time=\"" + secondsText(c.seconds) + "\" assertions=\"" +
                      std::to_string(c.assertions) + "\">\n";
    if (!c.error.empty()) {
        xml += "      <error type=\"input\" message=\"" + escaped(c.error) + "\">" + escapedText(c.error) +
               "</error>\n";
    } else if (!c.failures.empty()) {
        // The body lists every failed expectation, while the message attribute gives the numbers
        // and the first one, such as "2 of 5 expectations failed; first: ...".
        std::string all;
        for (const std::string& line : c.failures) {
            all += line + "\n";
        }
        std::string message = std::to_string(c.failures.size()) + " of " + std::to_string(c.assertions) +
                              " expectations failed; first: " + c.failures.front();
        xml += "      <failure type=\"expectation\" message=\"" + escaped(message) + "\">" + escapedText(all) +
               "</failure>\n";
    }
    if (!c.systemOut.empty()) {
        xml += "      <system-out>" + escapedText(c.systemOut) + "</system-out>\n";
    }
    return xml + "    </testcase>\n";
}

} // namespace

std::string formatJunit(const std::string& reportName, double seconds,
                        const std::vector<JunitTestCase>& cases) {
    // Class names in order of first appearance; cases of one class end up together even if others
    // stand between them.
    std::vector<std::string> suites;
    for (const JunitTestCase& c : cases) {
        bool known = false;
        for (const std::string& s : suites) {
            known = known || s == c.classname;
        }
        if (!known) {
            suites.push_back(c.classname);
        }
    }
    Counts all;
    std::string body;
    for (const std::string& suite : suites) {
        Counts counts;
        std::string suiteCases;
        for (const JunitTestCase& c : cases) {
            if (c.classname == suite) {
                counts.add(c);
                suiteCases += formatCase(c);
            }
        }
        body += "  <testsuite name=\"" + escaped(suite) + "\"" + counts.attributes() + " time=\"" +
                secondsText(counts.seconds) + "\">\n" + suiteCases + "  </testsuite>\n";
    }
    for (const JunitTestCase& c : cases) {
        all.add(c);
    }
    // The root element takes its time from the seconds argument, whereas each suite shows the sum
    // of its cases.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + escaped(reportName) + "\"" +
           all.attributes() + " time=\"" + secondsText(seconds) + "\">\n" + body + "</testsuites>\n";
}

} // namespace korvanesim
