#ifndef KORVANE_KIT_BUILD_IDENTITY_H
#define KORVANE_KIT_BUILD_IDENTITY_H

#include <string>

namespace korvanekit {

// Who a loaded file is, as its own notes say: two builds of one version
// differ here. Read from the image in memory, so it is the file running.
struct BuildIdentity {
    std::string buildId; // the linker's build-id note in hex; empty when the file has none
    std::string commit;  // "0123abcd4567", "-dirty" appended for edited sources; empty when unknown
};

// The running executable's.
BuildIdentity programBuildIdentity();
// The library behind a dlopen handle; empty fields when the handle names none.
BuildIdentity libraryBuildIdentity(void* dlopenHandle);

// "build-id 5f3c..., commit 0123abcd4567-dirty", "build-id 5f3c...",
// or "no build-id".
std::string buildText(const BuildIdentity& identity);

} // namespace korvanekit

#endif
