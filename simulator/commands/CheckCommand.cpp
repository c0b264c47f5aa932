/*
 * Builds the host for a configuration without running a cycle and turns what it finds into a text
 * report. The declarations come from the loaded configuration, while types and start values are
 * looked up in the built host's variable store, so the host must live until the last section is
 * formatted. Each section gets its own table, collected and sorted by SectionReport and padded by
 * formatTable. runCheck loads the inputs and prints the report only once it is complete, so an
 * exception on the way leaves nothing of it on standard output.
 */
#include "simulator/commands/CheckCommand.h"

#include <algorithm>
#include <memory>

#include "reference-host/Manager.h"
#include "simulator/commands/CommandLine.h"
#include "simulator/load/ConfigFile.h"
#include "hostkit/ConfigLoader.h"
#include "simulator/report/OutputStream.h"
#include "hostkit/HostBuilder.h"
#include "hostkit/PluginLibrary.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zologics/Korvane/MapperContract.h"

namespace korvanesim {

using zobase::zologic::LogicConfig;

namespace {

typedef std::vector<std::string> Row;

// Columns padded to their widest cell, two spaces apart.
std::string formatTable(const std::vector<Row>& rows, const std::string& indent) {
    // The first pass finds the widths, the second pads. Rows may differ in length, since widths
    // grows to the longest one. In a column 8 wide, a cell of 3 characters is followed by 8 - 3 +
    // 2 = 7 spaces, unless it ends its row: the last cell is not padded.
    std::vector<std::size_t> widths;
    for (const Row& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string out;
    for (const Row& row : rows) {
        std::string line = indent;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                line += std::string(widths[i] - row[i].size() + 2, ' ');
            }
        }
        out += line + "\n";
    }
    return out;
}

std::string orDash(const boost::optional<std::string>& name) { return name ? *name : "-"; }

// Collects one section's rows. rows[0] is the heading from construction on, which format relies on
// when it sorts and when it tests for a section without variables. The manager is only borrowed
// and must outlive the report.
class SectionReport {
public:
    explicit SectionReport(refhost::Manager& m) : manager(m) {
        rows.push_back({"key", "variable", "type", "value", "import from", "export to"});
    }

    void add(const std::string& key, const std::string& name, const boost::optional<std::string>& import,
             const boost::optional<std::string>& remote) {
        // A name the host's store does not know still gets a row, so the gap shows in the table
        // instead of ending the check. Its type is then unknown, hence the dash.
        refhost::HostVariable* variable = manager.store().find(name);
        if (variable == nullptr) {
            rows.push_back({key, name, "-", "(not registered)", orDash(import), orDash(remote)});
            return;
        }
        zobase::Type type = variable->description().type;
        rows.push_back({key, name, zobase::getTypeAsString(type),
                        zobase::getVariantAsString(type, variable->current()), orDash(import),
                        orDash(remote)});
    }

    // Takes maps of either declaration type; the addOne overload is picked at compile time from
    // the map's value type.
    template <typename Map> void addFlat(const Map& map) {
        for (const auto& entry : map) {
            addOne(entry.first, entry.second);
        }
    }

    template <typename Groups> void addGroups(const Groups& groups) {
        for (const auto& group : groups) {
            addFlat(group.second);
        }
    }

    std::string format(const std::string& indent) {
        // Sorting starts after the heading. Rows compare cell by cell, so they are ordered by key
        // and then by variable name, and the kinds of declaration are mixed in one table.
        std::sort(rows.begin() + 1, rows.end());
        return rows.size() == 1 ? indent + "no variables\n" : formatTable(rows, indent);
    }

private:
    void addOne(const std::string& key, const LogicConfig::VariableDeclaration& d) {
        add(key, d.info.name, d.importName, d.remoteName);
    }
    void addOne(const std::string& key, const LogicConfig::VariableReference& r) {
        add(key, r.name, r.importName, r.remoteName);
    }

    refhost::Manager& manager;
    std::vector<Row> rows;
};

std::string formatSection(refhost::Manager& manager, const LogicConfig::ConfigSection& section) {
    SectionReport report(manager);
    report.addFlat(section.variables);
    report.addFlat(section.remoteVariables);
    report.addFlat(section.importVariables);
    report.addGroups(section.variableGroups);
    report.addGroups(section.remoteVariableGroups);
    report.addGroups(section.importVariableGroups);
    return report.format("    ");
}

std::string formatAlerts(const std::set<std::string>& alerts) {
    std::string list;
    for (const std::string& id : alerts) {
        list += (list.empty() ? "" : ", ") + id;
    }
    return "  alerts: " + (list.empty() ? std::string("none") : list) + "\n";
}

// The two settings the mapper reads, each with where its value comes from.
std::string formatMapperSettings(const std::map<std::string, std::string>& settings) {
    struct Known {
        const char* key;
        int fallback;
    };
    // These keys decide both lists. A setting found in the configuration is shown as its text
    // stands, without being parsed; a missing one shows the fallback number marked as default. A
    // key that matches neither entry goes to the ignored list, so a misspelt one appears there
    // while the setting it was meant for shows its default.
    const Known known[] = {{korvane::mapper::SMOOTH_DELTA, korvane::mapper::DEFAULT_SMOOTH_DELTA},
                           {korvane::mapper::SMOOTH_PERIOD, korvane::mapper::DEFAULT_SMOOTH_PERIOD_S}};
    std::string used;
    for (const Known& k : known) {
        auto it = settings.find(k.key);
        used += std::string(used.empty() ? "" : ", ") + k.key + " = " +
                (it != settings.end() ? it->second : std::to_string(k.fallback) + " (default)");
    }
    std::string out = "  settings: " + used;
    std::string ignored;
    for (const auto& entry : settings) {
        bool read = false;
        for (const Known& k : known) {
            read = read || entry.first == k.key;
        }
        if (!read) {
            ignored += (ignored.empty() ? "" : ", ") + entry.first + " = \"" + entry.second + "\"";
        }
    }
    out += "\n";
    if (!ignored.empty()) {
        out += "  not read by the mapper: " + ignored + "\n";
    }
    return out;
}

} // namespace

std::string checkConfiguration(const korvanekit::PluginLibrary& library, const korvanekit::LoadedConfig& config) {
    // The host a run would build, with no cycle to run.
    std::unique_ptr<korvanekit::BuiltHost> host = korvanekit::HostBuilder(library, config).build();
    // Valid only until host.reset() below; nothing may use it after that.
    refhost::Manager& manager = host->manager();

    const LogicConfig::HeaderInfo& header = config.logic.header;
    std::string out = config.fileName + ": logic \"" + header.logicName + "\" of type " + header.typeName +
                      ", version " + header.version + "\n  supported by " + library.path() + " (" +
                      header.typeName + " " + library.factory()->getVersion() + ", zobase " +
                      library.zobaseVersion() + ")\n";
    for (std::size_t i = 0; i < config.logic.instances.size(); ++i) {
        const LogicConfig::InstanceDefinition& instance = config.logic.instances[i];
        out += "\ninstance " + instance.name + " (/instances/" + std::to_string(i) + ")\n";
        out += formatSection(manager, instance.section);
        out += formatMapperSettings(instance.section.kvSettings);
        out += formatAlerts(instance.section.alerts);
    }
    const LogicConfig::ConfigSection& global = config.logic.section;
    out += "\nglobal (/global), shared by every instance\n" + formatSection(manager, global);
    if (!global.kvSettings.empty()) {
        std::string list;
        for (const auto& entry : global.kvSettings) {
            list += (list.empty() ? "" : ", ") + entry.first + " = \"" + entry.second + "\"";
        }
        out += "  settings (not read by the mapper): " + list + "\n";
    }
    out += formatAlerts(global.alerts);

    std::size_t created = config.logic.instances.size();
    // The host goes before the closing line is written, so that the line is true when it says the
    // instances were destroyed. An exception from build() would have left the function long
    // before.
    host.reset();
    out += "\n" + std::to_string(created) + (created == 1 ? " instance" : " instances") +
           " created and destroyed; the configuration is ready to deploy.\n";
    return out;
}

int runCheck(const Options& options) {
    korvanekit::LoadedConfig config = loadConfigFrom(options.config);
    // config and library are locals here and checkConfiguration takes them by reference, so both
    // outlive the host built from them.
    korvanekit::PluginLibrary library =
        options.library ? korvanekit::PluginLibrary::open(*options.library) : korvanekit::PluginLibrary::openDefault();
    std::string report = checkConfiguration(library, config);
    OutputStream standardOutput(1, "standard output");
    standardOutput.write(report);
    standardOutput.flush();
    return 0;
}

} // namespace korvanesim
