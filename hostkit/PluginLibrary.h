#ifndef KORVANE_KIT_PLUGIN_LIBRARY_H
#define KORVANE_KIT_PLUGIN_LIBRARY_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "hostkit/BuildIdentity.h"
#include "hostkit/InputError.h"
#include "zobase/src/zologic/ILogicFactory.h"

namespace korvanekit {

// The library loaded, but its getLogicFactory threw or handed out no factory.
class FactoryFailure : public InputError {
public:
    using InputError::InputError;
};

// The plug-in as loaded with dlopen: its path, its framework version and its factory.
class PluginLibrary {
public:
    // Opens the library at path, checks the framework version and takes the
    // factory; InputError saying which path and why (dlerror's text)
    // otherwise, a FactoryFailure when the factory is what failed.
    static PluginLibrary open(const std::string& path);
    // The library built beside the executable, or installed relative to it.
    static std::vector<std::string> defaultCandidates();
    static PluginLibrary openDefault();

    const std::string& path() const { return libraryPath; }
    std::string zobaseVersion() const;
    const boost::shared_ptr<zobase::zologic::ILogicFactory>& factory() const { return logicFactory; }
    const BuildIdentity& buildIdentity() const { return build; }
    // "Korvane 0.3.13, zobase 1.0.0 (build-id ..., commit ...)", as --version shows it.
    std::string versionText() const;

private:
    std::string libraryPath;
    int major = 0;
    int minor = 0;
    int patch = 0;
    boost::shared_ptr<zobase::zologic::ILogicFactory> logicFactory;
    BuildIdentity build;
};

} // namespace korvanekit

#endif
