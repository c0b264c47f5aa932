/*
 * Expands the given files and folders into one list of scenarios. A folder is walked, sorted and
 * keyed before its files join the list, while a file is added as it stands; both go through one
 * filter that drops a path already listed. A path that does not exist or a folder that yields
 * nothing throws, whereas an unreadable folder becomes an entry with an error.
 */
#include "simulator/commands/ScenarioDiscovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "hostkit/InputError.h"

namespace korvanesim {

namespace fs = std::filesystem;

namespace {

const char* const SCENARIO_SUFFIX = "scenario.json";

bool isScenarioName(const std::string& name) {
    const std::size_t suffix = std::strlen(SCENARIO_SUFFIX);
    // The length is tested first, since the subtraction would wrap for a shorter name.
    // "day-scenario.json" has 17 characters and the suffix 13, so the comparison starts at 4.
    return name.size() >= suffix &&
           name.compare(name.size() - suffix, std::string::npos, SCENARIO_SUFFIX) == 0;
}

// Walks folders by hand: every folder is entered once, by its device and
// inode, so a link to a folder above it ends the descent instead of the run.
class FolderWalk {
public:
    void walk(const std::string& folder, std::vector<FoundScenario>& found) {
        struct stat info;
        // stat follows links, so a link and its target share one identity; a failed insert means
        // the folder was entered before.
        if (::stat(folder.c_str(), &info) != 0 || !visited.insert({info.st_dev, info.st_ino}).second) {
            return;
        }
        std::error_code error;
        // Entries are gathered before descending, so the directory is closed again before its
        // subfolders are opened.
        std::vector<std::pair<std::string, bool>> entries; // path, is a folder
        for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.') {
                continue;
            }
            // A broken link, or one in a loop of links, is neither: skipped.
            std::error_code statusError;
            fs::file_status status = it->status(statusError);
            if (fs::is_directory(status)) {
                entries.push_back({it->path().string(), true});
            } else if (fs::is_regular_file(status) && isScenarioName(name)) {
                entries.push_back({it->path().string(), false});
            }
        }
        if (error) {
            // What was read before the failure is dropped, and the folder stands in the list as
            // one error entry.
            found.push_back({folder, folder + ": cannot read the folder: " + error.message(), ""});
            return;
        }
        for (const auto& entry : entries) {
            if (entry.second) {
                walk(entry.first, found);
            } else {
                found.push_back({entry.first, "", ""});
            }
        }
    }

private:
    std::set<std::pair<dev_t, ino_t>> visited;
};

std::string notRegular(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        return "";
    }
    return path + ": not a regular file";
}

} // namespace

std::vector<FoundScenario> findScenarios(const std::vector<std::string>& paths) {
    std::vector<FoundScenario> found;
    std::set<std::string> seen;
    auto add = [&](const FoundScenario& scenario) {
        if (seen.insert(scenario.path).second) {
            found.push_back(scenario);
        }
    };
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<FoundScenario> inFolder;
            // The visited set lasts for one argument. Given "a" and "a/b", the second walk enters
            // b again and the path filter drops the repeats.
            FolderWalk().walk(path, inFolder);
            if (inFolder.empty()) {
                throw korvanekit::InputError(path + ": no scenario in this folder (files whose names end in \"" +
                                 SCENARIO_SUFFIX + "\")");
            }
            // Directory iteration has no set order; sorting by path makes the list repeatable.
            std::sort(inFolder.begin(), inFolder.end(),
                      [](const FoundScenario& a, const FoundScenario& b) { return a.path < b.path; });
            for (FoundScenario& scenario : inFolder) {
                // For example, "t/line/scenario.json" found under "t" gets the key
                // "line/scenario.json".
                scenario.key = fs::path(scenario.path).lexically_relative(path).generic_string();
                add(scenario);
            }
        } else if (fs::exists(path, error)) {
            add({path, notRegular(path), fs::path(path).filename().string()});
        } else {
            throw korvanekit::InputError(path + ": no such file or folder");
        }
    }
    return found;
}

} // namespace korvanesim
