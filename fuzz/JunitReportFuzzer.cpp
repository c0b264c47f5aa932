// The JUnit report from fuzzed folder names, file names, failure lines,
// errors and summaries: it must parse as XML, be UTF-8 throughout, hold every
// case once, and carry a printable name unchanged.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "XmlCheck.h"
#include "simulator/report/JunitReport.h"

namespace {

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate.
bool isUtf8(const std::string& text) {
    // Each pass decodes one whole sequence and moves on by its length, so `at` stands on a lead
    // byte at the top of the loop.
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would exceed 0x10FFFF.
        // These and stray continuation bytes get length 0.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        // A sequence cut off by the end of the text is refused here, before the inner loop reads
        // its continuation bytes.
        if (length == 0 || at + length > text.size()) {
            return false;
        }
        // The mask keeps the lead's payload bits. For E2 82 AC the length is 3, the mask 0x0F and
        // the start 0x2; the next bytes turn that into 0x82 and then 0x20AC.
        unsigned long code = lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // For one byte the mask is 0x3F and drops bit 6, turning 'A' (0x41) into 0x01, so the code
        // is taken from the lead again.
        if (length == 1) {
            code = lead;
        }
        // Indexed by length: the smallest code point that needs that many bytes. E0 80 80 has a
        // legal lead but decodes to 0, below 0x800, and is refused as overlong.
        const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

bool printable(const std::string& text) {
    for (char c : text) {
        // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they
        // exceed 0x7E). An empty text passes, so empty names are compared too.
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvanefuzz::FuzzInput in(data, size);
    const std::string reportName = in.text(16);
    std::vector<korvanesim::JunitTestCase> cases(in.byte() % 6);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        korvanesim::JunitTestCase& c = cases[i];
        // Few folder names, so that suites gather several cases.
        c.classname = in.flag() ? in.text(24) : "site";
        c.name = in.text(24);
        // Eighths are exact in binary and span 0 to 31.875 seconds.
        c.seconds = in.byte() / 8.0;
        c.assertions = i; // tells the cases apart in the report
        // The count is drawn once, when the loop starts, and gives zero to two failure lines.
        for (std::size_t f = in.byte() % 3; f > 0; --f) {
            c.failures.push_back(in.text(48));
        }
        // The text drawn here can itself be empty, which the checks below count as no error.
        if (in.flag()) {
            c.error = in.text(48);
        }
        c.systemOut = in.text(64);
    }

    const std::string xml = korvanesim::formatJunit(reportName, 1.5, cases);
    FUZZ_CHECK(isUtf8(xml), "the report is not UTF-8");
    std::unique_ptr<simtest::XmlElement> root;
    try {
        root = simtest::parseXml(xml);
    } catch (const std::runtime_error& error) {
        // The check aborts, so root is set wherever the code below runs.
        FUZZ_CHECK(false, error.what());
    }
    FUZZ_CHECK(root->name == "testsuites", root->name);
    FUZZ_CHECK(root->attributes["tests"] == std::to_string(cases.size()), root->attributes["tests"]);
    std::map<std::size_t, const simtest::XmlElement*> byIndex;
    // Elements are matched to cases by the index stored in assertions, not by position, because
    // cases of one folder may be gathered and so leave their input order.
    for (const simtest::XmlElement* element : simtest::findAll(*root, "testcase")) {
        byIndex[std::stoul(element->attributes.at("assertions"))] = element;
    }
    FUZZ_CHECK(byIndex.size() == cases.size(), "a test case lost or doubled");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const korvanesim::JunitTestCase& c = cases[i];
        const simtest::XmlElement& element = *byIndex.at(i);
        // Other names are not compared: XML 1.0 cannot carry most control characters, so the
        // report may have to alter them.
        if (printable(c.name)) {
            FUZZ_CHECK(element.attributes.at("name") == c.name, c.name);
        }
        if (printable(c.classname)) {
            FUZZ_CHECK(element.attributes.at("classname") == c.classname, c.classname);
        }
        // An error outranks failures, and several failures share one element. A case with an error
        // and two failures must show one error and no failure; without the error it must show one
        // failure.
        const bool error = !c.error.empty();
        const bool failure = !error && !c.failures.empty();
        FUZZ_CHECK(simtest::findAll(element, "error").size() == (error ? 1u : 0u), "error element");
        FUZZ_CHECK(simtest::findAll(element, "failure").size() == (failure ? 1u : 0u), "failure element");
    }
    return 0;
}
