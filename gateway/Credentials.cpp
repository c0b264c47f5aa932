/*
 * Recognizes a password file written as a systemd credential reference and builds its path in the
 * directory the caller passes.
 */
#include "gateway/Credentials.h"

#include <cstring>
#include <stdexcept>

namespace korvanegw {

bool isCredentialReference(const std::string& text) {
    // compare clips to the text's length, so a text shorter than the prefix is simply unequal.
    return text.compare(0, std::strlen(CREDENTIALS_REFERENCE), CREDENTIALS_REFERENCE) == 0;
}

std::string credentialPath(const std::string& text, const char* directory) {
    // Call isCredentialReference first: substr throws std::out_of_range for a text shorter than
    // the prefix.
    const std::string name = text.substr(std::strlen(CREDENTIALS_REFERENCE));
    // systemd's credential names: no path separators, not "." or "..".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        throw std::invalid_argument("\"" + name + "\" is not a credential name");
    }
    if (directory == nullptr || *directory == '\0') {
        throw std::invalid_argument(
            "CREDENTIALS_DIRECTORY is not set: the password is the systemd credential \"" + name +
            "\", which only the service gets (LoadCredential=" + name + ":FILE)");
    }
    std::string path = directory;
    if (path.back() != '/') {
        path += '/';
    }
    return path + name;
}

} // namespace korvanegw
