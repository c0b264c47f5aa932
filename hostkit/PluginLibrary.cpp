/*
 * Finds the plug-in library, loads it with dlopen and collects what the host needs from it.
 * openDefault picks the first candidate path that exists and hands it to open, which looks up two
 * entry points by name, checks the framework's major version and only then asks for the factory.
 * Each failed step throws InputError or its subclass FactoryFailure, so a PluginLibrary returned
 * by open has a non-null factory.
 */
#include "hostkit/PluginLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "hostkit/InputError.h"
#include "hostkit/ThrownText.h"
#include "zologics/Korvane/EntryPoints.h"

#ifndef KORVANE_HOST_LIBDIR_FROM_BINDIR
// Taken relative to the executable's folder, not the current one; a build may define its own
// value.
#define KORVANE_HOST_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace korvanekit {

namespace {

const char* const LIBRARY_FILE = "libKorvane.so";
const int SUPPORTED_ZOBASE_MAJOR = 1;

std::string executableDirectory() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // Without a readable link the search falls back to the current folder.
    if (length <= 0) {
        return ".";
    }
    std::string path(buffer, static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// dlerror clears its message once read, so call this once per failure and before any other dl
// call. It may also return null, from which a std::string must not be built.
std::string lastDlError() {
    const char* text = ::dlerror();
    return text ? text : "(no reason given)";
}

} // namespace

std::vector<std::string> PluginLibrary::defaultCandidates() {
    std::string directory = executableDirectory();
    return {directory + "/" + LIBRARY_FILE,
            directory + "/" + KORVANE_HOST_LIBDIR_FROM_BINDIR + "/" + LIBRARY_FILE};
}

PluginLibrary PluginLibrary::openDefault() {
    std::vector<std::string> candidates = defaultCandidates();
    for (const std::string& candidate : candidates) {
        // The first file that exists decides: if it fails to load, open's error goes to the caller
        // and the second candidate is not tried.
        if (fileExists(candidate)) {
            char resolved[PATH_MAX];
            // Resolving removes the ".." part and symbolic links from the path that messages and
            // path() show; if that fails, the candidate is used as it stands.
            return open(::realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate);
        }
    }
    std::string tried;
    for (const std::string& candidate : candidates) {
        tried += (tried.empty() ? "" : ", ") + candidate;
    }
    throw InputError(std::string("cannot find ") + LIBRARY_FILE + ": tried " + tried +
                     "; give its path with --library");
}

PluginLibrary PluginLibrary::open(const std::string& path) {
    // The library stays loaded for the life of the process: the factory, the
    // logics and any exception object they throw have code in it.
    // A name without a slash is a file in the current folder, as for every
    // other path option, not a name for the system's library search.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves undefined functions here, so a missing one is reported as a load error
    // instead of ending a run midway. RTLD_LOCAL keeps the library's symbols from serving
    // libraries loaded later.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw InputError("cannot load the library " + path + ": " + lastDlError());
    }
    ::dlerror();
    auto getVersion = reinterpret_cast<GetZobaseVersionFunction>(::dlsym(handle, "getZobaseVersion"));
    if (getVersion == nullptr) {
        throw InputError("the library " + path + " is not a logic plug-in: " + lastDlError());
    }
    auto getFactory = reinterpret_cast<GetLogicFactoryFunction>(::dlsym(handle, "getLogicFactory"));
    if (getFactory == nullptr) {
        throw InputError("the library " + path + " is not a logic plug-in: " + lastDlError());
    }
    PluginLibrary library;
    // Keeps the path as the caller gave it, without the "./" added for dlopen.
    library.libraryPath = path;
    library.build = libraryBuildIdentity(handle);
    getVersion(library.major, library.minor, library.patch);
    // Checked before getFactory is called, so no factory object is taken from a library with
    // another major version. Minor and patch are not compared: 1.4.2 passes, 2.0.0 is refused.
    if (library.major != SUPPORTED_ZOBASE_MAJOR) {
        throw InputError("the library " + path + " was built with zobase " + library.zobaseVersion() +
                         "; korvane-sim drives zobase " + std::to_string(SUPPORTED_ZOBASE_MAJOR) +
                         ".x plug-ins only");
    }
    // The plug-in's own code runs here and may throw any type, so everything is caught and turned
    // into a FactoryFailure.
    try {
        library.logicFactory = getFactory();
    } catch (...) {
        throw FactoryFailure("the library " + path +
                             " failed to hand out its factory: " + thrownText("getLogicFactory"));
    }
    if (!library.logicFactory) {
        throw FactoryFailure("the library " + path + " handed out no factory");
    }
    return library;
}

std::string PluginLibrary::zobaseVersion() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

} // namespace korvanekit

namespace korvanekit {

// Dereferences the factory, so it needs an object that came from open or openDefault.
std::string PluginLibrary::versionText() const {
    return "Korvane " + logicFactory->getVersion() + ", zobase " + zobaseVersion() + " (" + buildText(build) + ")";
}

} // namespace korvanekit
