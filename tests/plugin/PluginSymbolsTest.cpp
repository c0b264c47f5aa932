// What the plug-in shows a host in its dynamic symbol table.
#include <dlfcn.h>
#include <stdio.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// compare() clamps the count to the length of text, so a text shorter than head simply compares
// unequal.
bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// "clock_gettime@GLIBC_2.17" -> "clock_gettime".
std::string withoutVersion(const std::string& name) { return name.substr(0, name.find('@')); }

// Runs nm on the plug-in; name -> symbol kind letter.
std::map<std::string, char> dynamicSymbols(const std::string& options) {
    // The quotes keep a path with spaces as one word for the shell that popen starts.
    const std::string command =
        std::string("'") + KORVANE_NM + "' -D " + options + " '" + KORVANE_PLUGIN_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buffer[4096];
    size_t got;
    // Reading to the end before pclose lets nm write all its output without meeting a closed pipe.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    // popen succeeds once the shell starts, so a missing nm or plug-in shows up here as a non-zero
    // status.
    EXPECT_EQ(0, pclose(pipe)) << command;

    std::map<std::string, char> symbols;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // "address kind name", or "kind name" for undefined symbols.
        std::istringstream fields(line);
        std::string first;
        std::string second;
        std::string third;
        fields >> first >> second >> third;
        if (third.empty()) {
            symbols[withoutVersion(second)] = first.empty() ? '?' : first[0];
        } else {
            symbols[withoutVersion(third)] = second.empty() ? '?' : second[0];
        }
    }
    return symbols;
}

bool isMangled(const std::string& name) { return startsWith(name, "_Z"); }

TEST(PluginSymbols, OnlyTheTwoEntryPointsAreExportedUnmangled) {
    // Names the linker itself may define; they are ignored when present and not required.
    const std::set<std::string> linkerSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    const std::map<std::string, char> defined = dynamicSymbols("--defined-only");
    ASSERT_FALSE(defined.empty());

    std::map<std::string, char> plain;
    for (const auto& symbol : defined) {
        if (!isMangled(symbol.first) && linkerSymbols.count(symbol.first) == 0) {
            plain.insert(symbol);
        }
    }
    // Comparing whole maps catches an extra name, a missing one and a changed kind alike; 'T' is a
    // global symbol in the code section.
    const std::map<std::string, char> expected = {{"getLogicFactory", 'T'}, {"getZobaseVersion", 'T'}};
    EXPECT_EQ(expected, plain);
}

TEST(PluginSymbols, FrameworkApiStaysReachableForHosts) {
    const std::map<std::string, char> defined = dynamicSymbols("--defined-only");
    std::string makeVariableInfo;
    bool logicType = false;
    bool boostInternals = false;
    for (const auto& symbol : defined) {
        // The prefix stops before the parameter types, so the full mangled name is kept for dlsym
        // below.
        if (startsWith(symbol.first, "_ZN6zobase16makeVariableInfo")) {
            makeVariableInfo = symbol.first;
        }
        if (startsWith(symbol.first, "_ZN7korvane5Logic4TYPE")) {
            logicType = true;
        }
        // "_ZNK" begins the names of const member functions, which "_ZN" followed by a namespace
        // would miss.
        for (const char* foreign : {"_ZN5boost", "_ZNK5boost", "_ZNSt", "_ZNKSt", "_ZSt", "_ZN9__gnu_cxx"}) {
            if (startsWith(symbol.first, foreign)) {
                ADD_FAILURE() << symbol.first << " is exported";
                boostInternals = true;
            }
        }
    }
    // Function template instances mangle with their return type after the name.
    for (const char* instance :
         {"_ZN6zobase8getValueIiEET_RKNS_8VariableE", "_ZN6zobase8getValueIjEET_RKNS_8VariableE",
          "_ZN6zobase8getValueIxEET_RKNS_8VariableE", "_ZN6zobase8getValueIyEET_RKNS_8VariableE",
          "_ZN6zobase8getValueINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEEET_RKNS_8VariableE",
          "_ZN6zobase8getValueINS_5types5AlertEEET_RKNS_8VariableE"}) {
        // In these names i, j, x and y stand for int, unsigned int, long long and unsigned long
        // long.
        EXPECT_EQ(1u, defined.count(instance)) << instance << " is not exported";
    }
    // The version rule and the mapper's version, for hosts that check a configuration themselves.
    for (const char* prefix :
         {"_ZN6zobase7zologic13versionPrefixE", "_ZN6zobase7zologic17isVersionAcceptedE"}) {
        // Keys are sorted, so if any name starts with the prefix, the first key not less than the
        // prefix does too. One look is enough.
        const auto found = defined.lower_bound(prefix);
        EXPECT_TRUE(found != defined.end() && startsWith(found->first, prefix))
            << prefix << "... is not exported";
    }
    EXPECT_EQ(1u, defined.count("_ZN7korvane6mapper7VERSIONE")) << "korvane::mapper::VERSION is not exported";
    ASSERT_FALSE(makeVariableInfo.empty()) << "zobase::makeVariableInfo is not exported";
    EXPECT_TRUE(logicType) << "korvane::Logic::TYPE is not exported";
    EXPECT_FALSE(boostInternals) << "Boost's and the standard library's code stays inside the plug-in";

    // RTLD_NOW resolves every function reference at load time, so an unresolved one fails here and
    // not at a later call.
    void* handle = dlopen(KORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    EXPECT_NE(nullptr, dlsym(handle, makeVariableInfo.c_str()));
    // dlsym gives the address of the variable, which is itself a pointer to the text, hence the
    // extra level of indirection. The text belongs to the plug-in and must be read before dlclose.
    const auto* version = static_cast<const char* const*>(dlsym(handle, "_ZN7korvane6mapper7VERSIONE"));
    ASSERT_NE(nullptr, version);
    EXPECT_STREQ(KORVANE_VERSION, *version);
    dlclose(handle);
}

// The plug-in's clock is the host's: clock_gettime is imported, never carried.
TEST(PluginSymbols, ClockIsImportedFromTheHost) {
    const std::map<std::string, char> undefined = dynamicSymbols("--undefined-only");
    const auto clock = undefined.find("clock_gettime");
    // A definition inside the plug-in would drop the name from the undefined list, and the test
    // would stop here before using the iterator.
    ASSERT_NE(undefined.end(), clock);
    EXPECT_EQ('U', clock->second);
}

} // namespace
