#ifndef KORVANE_KIT_INPUT_ERROR_H
#define KORVANE_KIT_INPUT_ERROR_H

#include <stdexcept>
#include <string>

namespace korvanekit {

// A refusal of what the user gave us (files, options, the library to load).
// The text is complete: it names the file, where in it, and what is wrong.
// The simulator exits with status 2 for these.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

// A failure to produce the outputs (disk full, unwritable directory); exit status 1.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace korvanekit

#endif
