#ifndef KORVANE_GATEWAY_CREDENTIALS_H
#define KORVANE_GATEWAY_CREDENTIALS_H

#include <string>

namespace korvanegw {

// A password file given as "$CREDENTIALS_DIRECTORY/NAME" is the credential
// NAME that systemd's LoadCredential= hands the service, in a directory only
// the service's user can read; systemd chooses that directory, so the file
// names it by the variable systemd sets.
constexpr const char* CREDENTIALS_REFERENCE = "$CREDENTIALS_DIRECTORY/";

bool isCredentialReference(const std::string& text);

// The credential's path from the directory systemd set (null: not set).
// Throws std::invalid_argument with the reason when the name or the
// directory cannot be used.
std::string credentialPath(const std::string& text, const char* directory);

} // namespace korvanegw

#endif
