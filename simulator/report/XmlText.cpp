/*
 * Turns arbitrary bytes into text an XML 1.0 document can hold, advancing by one whole UTF-8
 * character at a time and handling what is not a valid character byte by byte.
 */
#include "simulator/report/XmlText.h"

namespace korvanesim {

namespace {

// Length of the well-formed UTF-8 sequence of a character XML 1.0 allows at
// text[at], or 0.
std::size_t xmlCharLength(const std::string& text, std::size_t at) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte's top bits give the length; a stray continuation byte or one from 0xF8 up
    // matches none and yields 0.
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // The mask strips the length bits. For E2 82 AC it leaves 2, and the two following bytes
    // extend that to 0x82 and then 0x20AC.
    unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next >> 6) != 2) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach.
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool allowed = code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
                   code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

} // namespace

std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char c = text[at];
        // This test comes first because xmlCharLength() accepts control characters as ordinary
        // single bytes.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
            ++at;
            continue;
        }
        std::size_t length = xmlCharLength(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character right after a broken sequence is
            // still found.
            ++at;
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

} // namespace korvanesim
