/*
 * Writes test cases as JUnit XML, grouped into one suite per classname. formatJunit first collects
 * the distinct classnames, then goes through all cases once per suite, formatting and counting
 * those that belong to it, and finally counts all cases again for the root element. Counts and
 * formatCase must agree on what a case is: an error outranks failures in both. JunitReader depends
 * on the exact spelling of the tags, attributes and message written here.
 */
#include "simulator/report/JunitReport.h"

#include <algorithm>
#include <cstdio>

#include "simulator/report/XmlText.h"

namespace korvanesim {

namespace {

// Three decimals, so 0.0416 becomes "0.042".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

struct Counts {
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t errors = 0;
    double seconds = 0;

    void add(const JunitTestCase& c) {
        ++tests;
        // A case with both an error and failures counts once, as an error, just as formatCase
        // writes only its error element.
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
    std::string xml = "    <testcase classname=\"" + xmlEscaped(c.classname) + "\" name=\"" +
                      xmlEscaped(c.name) + "\" time=\"" + secondsText(c.seconds) + "\" assertions=\"" +
                      std::to_string(c.assertions) + "\">\n";
    if (!c.error.empty()) {
        xml += "      <error type=\"input\" message=\"" + xmlEscaped(c.error) + "\">" + xmlEscaped(c.error) +
               "</error>\n";
    } else if (!c.failures.empty()) {
        std::string all;
        for (const std::string& line : c.failures) {
            all += line + "\n";
        }
        // The reader splits the message at "; first: " to get the counts back, so both places have
        // to change together.
        std::string message = c.failureCounts + "; first: " + c.failures.front();
        xml += "      <failure type=\"expectation\" message=\"" + xmlEscaped(message) + "\">" +
               xmlEscaped(all) + "</failure>\n";
    }
    if (!c.systemOut.empty()) {
        xml += "      <system-out>" + xmlEscaped(c.systemOut) + "</system-out>\n";
    }
    return xml + "    </testcase>\n";
}

} // namespace

std::string formatJunit(const std::string& reportName, double seconds,
                        const std::vector<JunitTestCase>& cases) {
    std::vector<std::string> suites;
    for (const JunitTestCase& c : cases) {
        bool known = false;
        // A linear search instead of a sorted set keeps the suites in the order their first case
        // came.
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
        body += "  <testsuite name=\"" + xmlEscaped(suite) + "\"" + counts.attributes() + " time=\"" +
                secondsText(counts.seconds) + "\">\n" + suiteCases + "  </testsuite>\n";
    }
    for (const JunitTestCase& c : cases) {
        all.add(c);
    }
    // Two cases of 2 and 3 seconds run side by side in 3.1 give 5.000 here; run one after the
    // other in 5.2 they give 5.200.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + xmlEscaped(reportName) + "\"" +
           all.attributes() + " time=\"" + secondsText(std::max(seconds, all.seconds)) + "\">\n" + body +
           "</testsuites>\n";
}

} // namespace korvanesim
