#include "simulator/commands/ScenarioDiscovery.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "simulator/model/InputError.h"

namespace korvanesim {

namespace fs = std::filesystem;

namespace {

const char* const SCENARIO_SUFFIX = "scenario.json";

} // namespace

std::vector<std::string> findScenarios(const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    auto add = [&found](const std::string& file) {
        if (std::find(found.begin(), found.end(), file) == found.end()) {
            found.push_back(file);
        }
    };
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<std::string> inFolder;
            fs::recursive_directory_iterator it(path, fs::directory_options::follow_directory_symlink, error);
            for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                std::string name = it->path().filename().string();
                if (name.empty() || name[0] == '.') {
                    if (it->is_directory()) {
                        it.disable_recursion_pending();
                    }
                    continue;
                }
                if (it->is_regular_file() && name.size() >= std::strlen(SCENARIO_SUFFIX) &&
                    name.compare(name.size() - std::strlen(SCENARIO_SUFFIX), std::string::npos,
                                 SCENARIO_SUFFIX) == 0) {
                    inFolder.push_back(it->path().string());
                }
            }
            if (error) {
                throw InputError(path + ": cannot read the folder: " + error.message());
            }
            if (inFolder.empty()) {
                throw InputError(path + ": no scenario in this folder (files whose names end in \"" +
                                 SCENARIO_SUFFIX + "\")");
            }
            std::sort(inFolder.begin(), inFolder.end());
            for (const std::string& file : inFolder) {
                add(file);
            }
        } else if (fs::exists(path, error)) {
            add(path);
        } else {
            throw InputError(path + ": no such file or folder");
        }
    }
    return found;
}

} // namespace korvanesim
