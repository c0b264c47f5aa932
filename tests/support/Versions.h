#ifndef TESTS_SUPPORT_VERSIONS_H
#define TESTS_SUPPORT_VERSIONS_H

// Versions derived from the build's, so that tests of the version rule follow
// a version bump without edits.

#include <string>

#include "zobase/src/zologic/LogicFactory.h"

namespace testsupport {

// The version with the last component of its prefix one higher: one the
// factory refuses ("0.3.13.1413" gives "0.3.14.1413").
inline std::string versionWithOtherPrefix(const std::string& version) {
    const std::string prefix = zobase::zologic::versionPrefix(version).value();
    const std::size_t start = prefix.rfind('.') + 1; // 0 for a prefix of one component
    return prefix.substr(0, start) + std::to_string(std::stoul(prefix.substr(start)) + 1) +
           version.substr(prefix.size());
}

} // namespace testsupport

#endif
