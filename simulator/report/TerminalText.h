#ifndef KORVANE_SIM_TERMINAL_TEXT_H
#define KORVANE_SIM_TERMINAL_TEXT_H

#include <string>

namespace korvanesim {

// Text for one line on a terminal: control characters (C0 but tab, DEL, and
// C1 in UTF-8) written as escapes, \n, \r or \xHH, so that a file name, note
// or library message can neither split the line nor drive the terminal.
std::string terminalText(const std::string& text);

} // namespace korvanesim

#endif
