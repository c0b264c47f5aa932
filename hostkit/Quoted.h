#ifndef KORVANE_KIT_QUOTED_H
#define KORVANE_KIT_QUOTED_H

#include <string>
#include <string_view>

namespace korvanekit {

// A name or a text from a file, as a message shows it: between double
// quotes, as it stands.
inline std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

} // namespace korvanekit

#endif
