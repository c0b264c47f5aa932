/*
 * Turns a text into a tree of XmlElement in one recursive-descent pass and searches such a tree by
 * name. A single offset moves forward through the text: document() takes the declaration, the
 * comments and the root, and element() calls itself for children and characters() for text and
 * attribute values. The first fault throws with the offset reached, so a caller gets a whole tree
 * or none. The tree owns copies of its strings, while the search returns plain pointers into it,
 * which last only as long as the tree.
 */
#include "XmlCheck.h"

#include <cctype>
#include <stdexcept>

namespace simtest {

namespace {

// Keeps the offset at or below text.size(), since std::string::compare throws std::out_of_range
// for a start beyond the end. At the end itself peek() compares an empty rest and gives false.
class Parser {
public:
    explicit Parser(const std::string& t) : text(t) {}

    std::unique_ptr<XmlElement> document() {
        if (text.compare(0, 5, "<?xml") == 0) {
            std::size_t end = text.find("?>");
            if (end == std::string::npos) {
                fail("unterminated XML declaration");
            }
            at = end + 2;
        }
        skipMisc();
        if (!peek("<")) {
            fail("no root element");
        }
        std::unique_ptr<XmlElement> root = element();
        skipMisc();
        if (at != text.size()) {
            fail("content after the root element");
        }
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("XML error at offset " + std::to_string(at) + ": " + why);
    }

    bool peek(const char* s) const { return text.compare(at, std::char_traits<char>::length(s), s) == 0; }

    void skipSpace() {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
    }

    void skipMisc() {
        for (;;) {
            skipSpace();
            if (peek("<!--")) {
                // The search starts behind the four characters of the opener, so the dashes of
                // "<!-->" cannot serve as the closing ones too.
                std::size_t end = text.find("-->", at + 4);
                if (end == std::string::npos) {
                    fail("unterminated comment");
                }
                at = end + 3;
            } else {
                return;
            }
        }
    }

    std::string name() {
        std::size_t start = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '-' ||
                                    text[at] == '_' || text[at] == ':' || text[at] == '.')) {
            ++at;
        }
        if (at == start || std::isdigit(static_cast<unsigned char>(text[start])) || text[start] == '-') {
            fail("expected a name");
        }
        return text.substr(start, at - start);
    }

    // Character data up to the stop character, with references resolved.
    std::string characters(char stop) {
        // Stops on the stop character without taking it, or at the end of the text. Callers have
        // to tell the two apart by comparing the offset with text.size().
        std::string out;
        while (at < text.size() && text[at] != stop) {
            char c = text[at];
            // In element text '<' is the stop character and ends the loop, so this can only fire
            // inside a quoted value.
            if (c == '<' && stop != '<') {
                fail("'<' inside an attribute value");
            }
            if (c == '&') {
                // With "&lt;" at offset 5 the semicolon is at 8, the entity is the two characters
                // from 6, and reading goes on at 9.
                std::size_t semicolon = text.find(';', at);
                if (semicolon == std::string::npos) {
                    fail("unterminated entity reference");
                }
                std::string entity = text.substr(at + 1, semicolon - at - 1);
                if (entity == "amp")
                    out += '&';
                else if (entity == "lt")
                    out += '<';
                else if (entity == "gt")
                    out += '>';
                else if (entity == "quot")
                    out += '"';
                else if (entity == "apos")
                    out += '\'';
                else if (entity.size() > 1 && entity[0] == '#')
                    out += '?';
                else
                    fail("unknown entity &" + entity + ";");
                at = semicolon + 1;
                continue;
            }
            // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
            // allows.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') {
                fail("control character");
            }
            out += c;
            ++at;
        }
        return out;
    }

    std::unique_ptr<XmlElement> element() {
        // Callers must stand on '<', as nothing is checked here: document() has peeked for it, and
        // the content loop below has stopped on it.
        ++at; // '<'
        std::unique_ptr<XmlElement> e(new XmlElement);
        e->name = name();
        for (;;) {
            skipSpace();
            if (peek("/>")) {
                at += 2;
                return e;
            }
            if (peek(">")) {
                ++at;
                break;
            }
            std::string attribute = name();
            skipSpace();
            if (!peek("=")) {
                fail("expected '=' after attribute " + attribute);
            }
            ++at;
            skipSpace();
            if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) {
                fail("attribute value not quoted");
            }
            char quote = text[at++];
            std::string value = characters(quote);
            if (at >= text.size()) {
                fail("unterminated attribute value");
            }
            ++at;
            // emplace leaves an existing entry alone and returns false in second, which is how a
            // repeated attribute shows.
            if (!e->attributes.emplace(attribute, value).second) {
                fail("attribute " + attribute + " given twice");
            }
        }
        for (;;) {
            // Text is gathered in pieces around the children: "<a>x<b/>y</a>" gives a the text
            // "xy" and one child b.
            e->text += characters('<');
            if (at >= text.size()) {
                fail("element " + e->name + " not closed");
            }
            // A closing tag and a comment begin with '<' as well, so both must be ruled out before
            // the rest is parsed as a child.
            if (peek("</")) {
                at += 2;
                std::string closing = name();
                if (closing != e->name) {
                    fail("</" + closing + "> closes <" + e->name + ">");
                }
                skipSpace();
                if (!peek(">")) {
                    fail("expected '>'");
                }
                ++at;
                return e;
            }
            if (peek("<!--")) {
                skipMisc();
                continue;
            }
            // Each level of nesting takes a level of the call stack.
            e->children.push_back(element());
        }
    }

    // Only a reference, so the text must outlive the parser. parseXml() keeps to this by finishing
    // with its temporary parser before it returns.
    const std::string& text;
    std::size_t at = 0;
};

// Adds an element before its descendants, which gives document order. The starting element is
// tested too, so a root of the wanted name is part of the result.
void collect(const XmlElement& e, const std::string& name, std::vector<const XmlElement*>& out) {
    if (e.name == name) {
        out.push_back(&e);
    }
    for (const auto& child : e.children) {
        collect(*child, name, out);
    }
}

} // namespace

std::unique_ptr<XmlElement> parseXml(const std::string& text) { return Parser(text).document(); }

std::vector<const XmlElement*> findAll(const XmlElement& root, const std::string& name) {
    std::vector<const XmlElement*> out;
    collect(root, name, out);
    return out;
}

} // namespace simtest
