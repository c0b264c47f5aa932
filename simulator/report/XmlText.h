#ifndef KORVANE_SIM_XML_TEXT_H
#define KORVANE_SIM_XML_TEXT_H

#include <string>

namespace korvanesim {

// Text for XML 1.0 character data or an attribute value: the five special
// characters as entities; control characters other than tab and line feed,
// which XML 1.0 cannot carry even as references, left out; and bytes that are
// not UTF-8 (a file name, a library's message) as U+FFFD.
std::string xmlEscaped(const std::string& text);

} // namespace korvanesim

#endif
