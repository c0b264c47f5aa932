// The alert's parsing constructor and operator>> on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzCheck.h"
#include "zobase/src/Exception.h"
#include "zobase/src/types/Alert.h"

using zobase::types::Alert;

namespace {

bool isAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// A parse either yields an alert or one of the two documented errors, whose
// texts quote the input; nothing else may leave the constructor.
bool parse(const std::string& json, Alert& result) {
    try {
        result = Alert(json);
        return true;
    } catch (const zobase::TypeMarshallingException& error) {
        korvanefuzz::checkLocated(error);
        const std::string message = error.what();
        FUZZ_CHECK(message.find("unable to find mandatory item: ") != std::string::npos ||
                       message.find("Can not create Alert variable from string: ") != std::string::npos,
                   message);
        FUZZ_CHECK(message.find(korvanefuzz::visible(json)) != std::string::npos, message);
    } catch (const zobase::ArgumentException& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(std::string(error.what()).find("Unknown string: ") != std::string::npos, error.what());
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    Alert parsed;
    if (parse(text, parsed)) {
        const std::string written = parsed.toString();
        FUZZ_CHECK(!written.empty() && written.front() == '{' && written.back() == '}', written);
        FUZZ_CHECK(written.find('\n') == std::string::npos, written);
        // The writer escapes every byte outside ASCII as a code point of its
        // own, so only ASCII texts come back byte for byte.
        Alert reread;
        FUZZ_CHECK(parse(written, reread), written);
        if (isAscii(parsed.recipient) && isAscii(parsed.text) && isAscii(parsed.uuid)) {
            FUZZ_CHECK(reread == parsed, written);
        }
    }

    // operator>> parses the first word only and keeps its target on failure.
    const Alert original(zobase::types::NM_SMS, "keep", "keep", "keep", 3);
    Alert target = original;
    std::istringstream stream(text);
    std::string firstWord;
    std::istringstream(text) >> firstWord;
    Alert expected;
    const bool wordParses = parse(firstWord, expected);
    try {
        stream >> target;
        FUZZ_CHECK(wordParses, firstWord);
        FUZZ_CHECK(target == expected, firstWord);
    } catch (const zobase::Exception& error) {
        korvanefuzz::checkLocated(error);
        FUZZ_CHECK(!wordParses, firstWord);
        FUZZ_CHECK(target == original, firstWord);
    }
    return 0;
}
