/*
 * Reads back the XML that formatJunit writes by searching for its fixed tags and attributes, not
 * by parsing XML in general. cases() walks from one testcase to the next, cuts each into its
 * opening tag and its body, and lets attribute() and element() pick the values out of them,
 * unescaping after the cut so that escaped markup cannot be taken for a tag. The suites are not
 * looked at, since each case carries its classname. A missing tag or a missing required attribute
 * ends the reading with an InputError that names the file.
 */
#include "simulator/report/JunitReader.h"

#include <cstdlib>

#include "hostkit/InputError.h"

namespace korvanesim {

namespace {

std::string unescaped(const std::string& text) {
    static const struct {
        const char* entity;
        char character;
    } ENTITIES[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // A single pass keeps replaced characters from being read again: "&amp;lt;" becomes "&lt;",
    // not "<". An ampersand that starts none of the five entities is copied as it is.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : ENTITIES) {
                const std::string entity = e.entity;
                if (text.compare(i, entity.size(), entity) == 0) {
                    out += e.character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

class Reader {
public:
    // Both strings are held by reference, so they have to outlive the reader.
    Reader(const std::string& t, const std::string& f) : text(t), file(f) {}

    std::vector<JunitTestCase> cases() {
        if (text.find("<testsuites ") == std::string::npos) {
            fail("no <testsuites> element: not a korvane-sim test report");
        }
        std::vector<JunitTestCase> all;
        for (std::size_t at = text.find("<testcase "); at != std::string::npos; at = text.find("<testcase ", at)) {
            const std::size_t end = text.find("</testcase>", at);
            // The first '>' ends the opening tag, so one inside an attribute value has to be
            // written as an entity.
            const std::size_t open = text.find('>', at);
            if (end == std::string::npos || open == std::string::npos || open > end) {
                fail("a <testcase> without its end");
            }
            const std::string head = text.substr(at, open - at);
            const std::string body = text.substr(open + 1, end - open - 1);
            JunitTestCase c;
            c.classname = attribute(head, "classname");
            c.name = attribute(head, "name");
            // Text that does not start with a number reads as 0 here and for the assertions; only
            // a missing attribute is an error.
            c.seconds = std::strtod(attribute(head, "time").c_str(), nullptr);
            c.assertions = std::strtoul(attribute(head, "assertions").c_str(), nullptr, 10);
            std::string message;
            if (element(body, "failure", message, c.failures)) {
                // Undoes the joining in formatCase: "1 of 4 expectations failed; first: x" gives
                // "1 of 4 expectations failed". Without the separator the whole message is kept.
                const std::size_t first = message.find("; first: ");
                c.failureCounts = message.substr(0, first);
            }
            std::vector<std::string> errorText;
            if (element(body, "error", message, errorText)) {
                // The writer puts the same text in the attribute and the body, so the split lines
                // are not needed.
                c.error = message;
            }
            std::vector<std::string> out;
            std::string none;
            if (element(body, "system-out", none, out)) {
                for (std::size_t i = 0; i < out.size(); ++i) {
                    // Puts back the newlines element() split at, so the output keeps its blank
                    // lines and its final newline.
                    c.systemOut += (i == 0 ? "" : "\n") + out[i];
                }
            }
            all.push_back(c);
            at = end;
        }
        return all;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw korvanekit::InputError(file + ": " + why);
    }

    std::string attribute(const std::string& head, const std::string& name) const {
        // The leading space keeps a search for name from matching the end of classname.
        const std::string key = " " + name + "=\"";
        const std::size_t at = head.find(key);
        const std::size_t end = at == std::string::npos ? at : head.find('"', at + key.size());
        if (end == std::string::npos) {
            fail("a <testcase> without its " + name);
        }
        return unescaped(head.substr(at + key.size(), end - at - key.size()));
    }

    // The element's message attribute and its text, line by line.
    bool element(const std::string& body, const std::string& name, std::string& message,
                 std::vector<std::string>& lines) const {
        const std::size_t at = body.find("<" + name);
        if (at == std::string::npos) {
            return false;
        }
        const std::size_t open = body.find('>', at);
        const std::size_t end = body.find("</" + name + ">", at);
        if (open == std::string::npos || end == std::string::npos) {
            fail("a <" + name + "> without its end");
        }
        const std::string head = body.substr(at, open - at);
        const std::size_t key = head.find(" message=\"");
        // 10 is the length of the key, from its leading space to the opening quote. An element
        // without a message, as system-out is, gives an empty one.
        message = key == std::string::npos ? "" : unescaped(head.substr(key + 10, head.find('"', key + 10) - key - 10));
        std::string all = unescaped(body.substr(open + 1, end - open - 1));
        // formatCase ends every failure line with a newline; left in, the last one would add an
        // empty failure. system-out gets no newline from the writer, so one found there belongs to
        // the text.
        if (name != "system-out" && !all.empty() && all.back() == '\n') {
            all.pop_back();
        }
        std::size_t from = 0;
        for (std::size_t nl; (nl = all.find('\n', from)) != std::string::npos; from = nl + 1) {
            lines.push_back(all.substr(from, nl - from));
        }
        // The rest after the last newline is a line even when empty, so an element without text
        // gives one empty line.
        lines.push_back(all.substr(from));
        return true;
    }

    const std::string& text;
    const std::string& file;
};

} // namespace

std::vector<JunitTestCase> readJunit(const std::string& text, const std::string& fileName) {
    return Reader(text, fileName).cases();
}

} // namespace korvanesim
