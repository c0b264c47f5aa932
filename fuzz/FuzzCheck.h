#ifndef KORVANE_FUZZ_CHECK_H
#define KORVANE_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

// A broken invariant aborts, which both libFuzzer and the corpus replay report
// as a failure with the input that caused it.
#define FUZZ_CHECK(condition, what)                                                                    \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", __FILE__, __LINE__, #condition, \
                         std::string(what).c_str());                                                   \
            std::abort();                                                                              \
        }                                                                                              \
    } while (false)

namespace korvanefuzz {

inline bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// what() is a C string: a message stops at the first NUL of a quoted text.
inline std::string visible(const std::string& text) { return std::string(text.c_str()); }

// Every framework message carries the location prefix "[line]: file function ".
inline void checkLocated(const std::exception& error) {
    const std::string message = error.what();
    FUZZ_CHECK(startsWith(message, "[") && message.find("]: ") != std::string::npos, message);
}

} // namespace korvanefuzz

#endif
