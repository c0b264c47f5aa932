#ifndef KORVANE_KIT_THROWN_TEXT_H
#define KORVANE_KIT_THROWN_TEXT_H

#include <exception>
#include <string>

namespace korvanekit {

// What the library threw, as text: a std::exception's what(), otherwise
// that the call threw something else. Call only inside a catch block.
inline std::string thrownText(const std::string& call) {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return call + " threw an exception that is not a std::exception";
    }
}

} // namespace korvanekit

#endif
