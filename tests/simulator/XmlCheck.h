#ifndef KORVANE_TESTS_XML_CHECK_H
#define KORVANE_TESTS_XML_CHECK_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes; // entity references resolved
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text; // character data directly inside, entity references resolved
};

// A strict well-formedness check of the XML subset an SVG file uses
// (declaration, comments, elements, attributes, character data, the five
// predefined entities and character references). Throws std::runtime_error
// with the offset of the first fault.
std::unique_ptr<XmlElement> parseXml(const std::string& text);

// Every element named name under root, depth first.
std::vector<const XmlElement*> findAll(const XmlElement& root, const std::string& name);

} // namespace simtest

#endif
