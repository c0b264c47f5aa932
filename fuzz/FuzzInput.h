#ifndef KORVANE_FUZZ_INPUT_H
#define KORVANE_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvanefuzz {

// Splits one fuzz input into typed fields. Reading past the end yields zeros
// and empty texts, so every input, however short, drives a complete run.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool empty() const { return position >= size; }

    std::uint8_t byte() { return position < size ? data[position++] : 0; }

    bool flag() { return (byte() & 1) != 0; }

    template <typename T> T integer() {
        T value = 0;
        unsigned char bytes[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = byte();
        }
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // A text of at most maxLength bytes, its length taken from the input.
    std::string text(std::size_t maxLength = 64) {
        const std::size_t wanted = byte() % (maxLength + 1);
        const std::size_t available = position < size ? size - position : 0;
        const std::size_t length = wanted < available ? wanted : available;
        std::string result(reinterpret_cast<const char*>(data + position), length);
        position += length;
        return result;
    }

    std::string rest() {
        std::string result;
        if (position < size) {
            result.assign(reinterpret_cast<const char*>(data + position), size - position);
        }
        position = size;
        return result;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

} // namespace korvanefuzz

#endif
