#ifndef KORVANE_GATEWAY_PASSWORD_FILE_H
#define KORVANE_GATEWAY_PASSWORD_FILE_H

#include <string>

namespace korvanegw {

// The broker password from its file: the first line, without its line end.
// The file must be a regular file that neither its group nor others may
// read or write; otherwise, or when it cannot be read, throws
// korvanekit::InputError with the reason (never the content).
std::string readPasswordFile(const std::string& path);

} // namespace korvanegw

#endif
