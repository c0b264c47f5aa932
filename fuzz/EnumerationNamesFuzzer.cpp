// The stream operators of every enumeration with a name table, and
// getTypeFromString, on arbitrary text and arbitrary values.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "zobase/src/Exception.h"
#include "zobase/src/TextPresentation.h"
#include "zobase/src/Type.h"
#include "zobase/src/VariableState.h"
#include "zobase/src/VariableValueSource.h"
#include "zobase/src/Week.h"
#include "zobase/src/types/NotificationMethod.h"

namespace {

std::string firstWord(const std::string& text) {
    std::string word;
    std::istringstream(text) >> word;
    return word;
}

// The name tables compare C strings, so a word is looked up up to its first NUL.
std::string lookedUp(const std::string& word) { return std::string(word.c_str()); }

// Reading a name either yields the value whose written name is the first
// word, leaving the rest in the stream, or fails and keeps the old value.
template <typename E> void checkRead(const std::string& text, E sentinel) {
    std::istringstream stream(text);
    E value = sentinel;
    const std::string word = firstWord(text);
    try {
        stream >> value;
        std::ostringstream written;
        written << value;
        FUZZ_CHECK(written.str() == lookedUp(word), word);
        std::string rest((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        const std::string::size_type wordEnd = text.find(word) + word.size();
        FUZZ_CHECK(rest == text.substr(wordEnd), word);
    } catch (const zobase::ArgumentException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(value == sentinel, word);
        FUZZ_CHECK(korvanefuzz::endsWith(error.what(), "Unknown string: " + lookedUp(word)), error.what());
    }
}

// Writing a value either gives a name that reads back as the same value, or
// fails naming the value.
template <typename E> void checkWrite(std::int32_t raw) {
    const E value = static_cast<E>(raw);
    std::ostringstream written;
    try {
        written << value;
    } catch (const zobase::ArgumentException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(korvanefuzz::endsWith(error.what(), "Unknown item: " + std::to_string(raw)), error.what());
        return;
    }
    const std::string name = written.str();
    FUZZ_CHECK(!name.empty() && name.find_first_of(" \t\n") == std::string::npos, name);
    std::istringstream back(name);
    E reread = static_cast<E>(raw == 0 ? 1 : 0);
    back >> reread;
    FUZZ_CHECK(reread == value, name);
}

template <typename E> void checkEnumeration(const std::string& text, std::int32_t raw, E sentinel) {
    checkRead<E>(text, sentinel);
    checkWrite<E>(raw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvanefuzz::FuzzInput in(data, size);
    // Small values hit the tables, the rest probe their bounds.
    const std::uint8_t selector = in.byte();
    const std::int32_t raw =
        selector < 0xC0 ? static_cast<std::int32_t>(selector % 14) - 1 : in.integer<std::int32_t>();
    const std::string text = in.rest();

    checkEnumeration<zobase::Type>(text, raw, static_cast<zobase::Type>(-7));
    checkEnumeration<zobase::types::NotificationMethod>(text, raw,
                                                        static_cast<zobase::types::NotificationMethod>(-7));
    checkEnumeration<zobase::VariableState>(text, raw, static_cast<zobase::VariableState>(-7));
    checkEnumeration<zobase::VariableValueSource>(text, raw, static_cast<zobase::VariableValueSource>(-7));
    checkEnumeration<zobase::helpers::Week>(text, raw, static_cast<zobase::helpers::Week>(-7));
    checkEnumeration<zobase::helpers::TextPresentation>(text, raw,
                                                        static_cast<zobase::helpers::TextPresentation>(-7));

    const std::string word = firstWord(text);
    try {
        const zobase::Type type = zobase::getTypeFromString(text);
        FUZZ_CHECK(zobase::getTypeAsString(type) == lookedUp(word), word);
    } catch (const zobase::ArgumentException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(korvanefuzz::endsWith(error.what(), "Unknown string: " + lookedUp(word)), error.what());
    }
    return 0;
}
