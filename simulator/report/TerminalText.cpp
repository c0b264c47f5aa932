/*
 * Copies text byte by byte and replaces control bytes by visible escapes, so that tab, printable
 * ASCII and other UTF-8 bytes pass unchanged.
 */
#include "simulator/report/TerminalText.h"

#include <cstdio>

namespace korvanesim {

namespace {

std::string hexEscape(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

} // namespace

std::string terminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        // Zero stands for no next byte, so a 0xC2 that ends the text fails the range test below
        // and is copied as it is.
        unsigned char next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out += hexEscape(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += hexEscape(c) + hexEscape(next);
            // The pair's second byte is already written.
            ++at;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace korvanesim
