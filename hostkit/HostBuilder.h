#ifndef KORVANE_KIT_HOST_BUILDER_H
#define KORVANE_KIT_HOST_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "hostkit/HostNews.h"
#include "reference-host/VisitOrder.h"
#include "zobase/src/zologic/IControlLogic.h"

namespace refhost {
class HostVariable;
class Manager;
} // namespace refhost

namespace korvanekit {

struct HostVariableEntry;
struct LoadedConfig;
class PluginLibrary;

// Virtual time starts here rather than at 0 so no clock arithmetic in the
// library meets a zero instant.
const long long VIRTUAL_START_NS = 1000LL * 1000 * 1000 * 1000;

// A reference host with a configuration's logics created on it through the
// plug-in's factory. It points into the LoadedConfig and runs the library's
// code: both must outlive it. It drives nothing itself; a caller writes
// inputs into its variables, calls callLogic on each logic in instance
// order, and reads the outputs back.
class BuiltHost {
public:
    typedef std::vector<boost::shared_ptr<zobase::zologic::IControlLogic>> Logics;

    ~BuiltHost();
    BuiltHost(const BuiltHost&) = delete;
    BuiltHost& operator=(const BuiltHost&) = delete;

    const LoadedConfig& config() const { return loaded; }
    // The host keeps this many of the first log lines, enough for a summary,
    // and no alert event: only the counts of the rest.
    static constexpr std::size_t LOG_LINES_KEPT = 100;

    // The host the logics were created on, with every variable they bound,
    // and its journals of alerts and log lines.
    refhost::Manager& manager() { return *host; }
    const refhost::Manager& manager() const { return *host; }
    // One logic per configured instance, in the configuration's order.
    const Logics& logics() const { return created; }
    // The virtual clock's reading when the logics were created.
    long long startNs() const { return start; }
    // The alerts scheduled and lines logged since the last call, from the
    // logics' creation on.
    HostNews& news() { return latest; }

    // The variable of a host-wide name; null when no one registered it.
    refhost::HostVariable* variable(const std::string& name) const;
    // The same, for a name an input file gives at where ("file: /pointer"):
    // InputError when the library registered no such variable.
    refhost::HostVariable& registered(const std::string& name, const std::string& where) const;
    // The variable an instance bound under a declaration key (its own,
    // imported or a reference to one); null when the key binds none or the
    // instance does not exist.
    refhost::HostVariable* variable(std::size_t instance, const std::string& key) const;

    // Asks the caches ahead for what the instance's cycle will visit: the
    // first lines of its logic object and the places of its variables that a
    // cycle reads or writes, by how it uses each. A loop over many instances
    // calls it a few instances ahead, so that a cycle's loads do not wait for
    // memory.
    void prefetchInstance(std::size_t instance) const;

private:
    friend class HostBuilder;
    BuiltHost(const LoadedConfig& config, long long startNs, std::unique_ptr<refhost::Manager> manager);
    // Records, once the logics exist, where each instance's variables lie.
    void collectVisited();

    // Variables side by side, each the store's room size after the previous,
    // with the use of each (two bits a variable, the first lowest).
    struct VisitedRun {
        static constexpr std::uint32_t MOST = 16;
        const char* first;
        std::uint32_t count;
        std::uint32_t uses;
        refhost::VisitUse use(std::uint32_t k) const {
            return static_cast<refhost::VisitUse>((uses >> (2 * k)) & 3);
        }
    };

    const LoadedConfig& loaded;
    long long start;
    HostNews latest; // before the host, which tells it
    std::unique_ptr<refhost::Manager> host;
    Logics created;
    std::vector<VisitedRun> visitedRuns;
    // Instance i's runs are visitedRuns[runsFrom[i]] up to visitedRuns[runsFrom[i + 1]].
    std::vector<std::uint32_t> runsFrom;
};

// Builds hosts for one configuration and one loaded plug-in. Any number of
// builders may live in one process (two libraries side by side), but the
// virtual clock is the process's: the hosts share it.
class HostBuilder {
public:
    // Refuses (InputError) a configuration the library does not support,
    // with the support check's text.
    HostBuilder(const PluginLibrary& library, const LoadedConfig& config);

    // Turns virtual time on at startNs, registers the configuration's host
    // variables and creates every instance through the factory. A refusal
    // is an InputError "<config file>: /instances/<i> ("<name>"): the library
    // refused to create the logic: <the library's text>", the instance found
    // by trying each alone on a scratch host; the clock is then back at startNs.
    // makeManager gives the host's manager (a live host's forwards the log
    // lines instead of keeping them); a plain one when it is empty.
    // released, when given, is the configuration's host variables, which no
    // later build needs: emptied once they are registered, before the logics
    // are made.
    std::unique_ptr<BuiltHost> build(
        long long startNs = VIRTUAL_START_NS,
        const std::function<std::unique_ptr<refhost::Manager>()>& makeManager = {},
        std::vector<HostVariableEntry>* released = nullptr) const;

private:
    const PluginLibrary& library;
    const LoadedConfig& config;
};

} // namespace korvanekit

#endif
