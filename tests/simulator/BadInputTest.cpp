// Every class of bad input: one message on standard error naming the file,
// the place in it and the problem; exit status 2; no output file written and
// an existing one left as it was.
#include <dlfcn.h>
#include <link.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SimulatorProcess.h"
#include "simulator/run/LogicFailures.h"
#include "tests/support/Versions.h"
#include "zobase/src/zologic/LogicFactory.h"
#include "zologics/Korvane/MapperContract.h"

using namespace simtest;
using nlohmann::json;

namespace {

// Runs the simulator process once per row of a table and compares its standard error, exit status
// and leftover files with what the row expects. A row spoils the example configuration or
// scenario, or adds arguments; text() turns it into file contents, which the parameterised test
// writes into a fresh directory before the run. The expected message is pinned at both ends, a
// location at the start and wording at the end, with "@DIR" filled in once the directory is known.
// Two separate tests cover an exception thrown by the library during a cycle, which lets the run
// finish, and the report built from such failures.
typedef std::function<void(json&)> Edit;

// Rows are filled by position, so a new or moved field means touching all of cases(). The const
// char* members only borrow their text: literals qualify, while anything computed needs storage
// that outlives the tests, as notAPlugIn() provides.
struct BadInput {
    // Also becomes the test's name, with characters other than letters and digits turned into '_'.
    // Two names that differ only in punctuation would therefore collide, and GoogleTest requires
    // unique names.
    const char* name;
    // Either a whole text or an edit of the example file; empty: the example as it is.
    const char* configText;
    // Looked at only when configText is null, so a row that gives both gets the whole text and its
    // edit is ignored. The scenario pair works the same way.
    Edit configEdit;
    const char* scenarioText;
    Edit scenarioEdit;
    std::vector<std::string> extraArguments; // "@DIR" stands for the test directory
    // Compared right after the program name, so it includes the separator before the problem, such
    // as the ": " in "config.json: /header: ".
    const char* location; // must follow "korvane-sim: " at the start
    // A std::string rather than a pointer because some rows build it from version constants at run
    // time. Left empty, it matches any message, and the row then checks only how the message
    // starts.
    std::string endsWith; // the message's last words
    // Adds a check that the text after location opens with "[" and has "]: " further on. The line
    // number between them is not compared, so edits to the library's sources do not break the row.
    bool libraryText; // the text after location is the library's own, "[line]: ..."
};

// Picks the first source that applies: whole text, untouched example, edited example. Whole text
// comes back without being parsed here, which is what lets malformed JSON and repeated keys reach
// the simulator; parsing it first would throw or merge the keys.
std::string text(const char* given, const Edit& edit, const std::string& example) {
    if (given != nullptr) {
        return given;
    }
    // An empty std::function converts to false, so a {} in the table means no edit, and the
    // example is copied without a pass through the JSON library.
    if (!edit) {
        return readFile(examplePath(example));
    }
    json document = json::parse(readFile(examplePath(example)));
    edit(document);
    // Writing the document out again changes its layout and sorts the keys, so line and column
    // numbers no longer match the example. Rows that expect a position such as "3:20" therefore
    // give their whole text instead of an edit.
    return document.dump(2);
}

// The same helper overwrites a value or adds a key: indexing a mutable document by pointer creates
// a missing last member, which is how "/header/typo" gets in. Pointer and value are captured by
// copy because the edit runs long after this call has returned.
Edit setAt(const std::string& pointer, json value) {
    return [pointer, value](json& d) {
        d[json::json_pointer(pointer)] = value;
    };
}

// The empty parent is the JSON pointer to the whole document, so eraseAt("", "record") removes a
// top-level key. Erasing a key that is not there changes nothing and raises no error, so a
// misspelt key here would leave the example valid and show up as a wrong exit status.
Edit eraseAt(const std::string& parent, const std::string& key) {
    return [parent, key](json& d) {
        d[json::json_pointer(parent)].erase(key);
    };
}

// The system's math library by its absolute path, as this process loaded it.
const std::string& mathLibrary() {
    static const std::string path = [] {
        // RTLD_NOLOAD yields a handle only if the library is already in this process and never
        // loads it. The loader's record then supplies the path, which differs between systems and
        // has to be known exactly because the expected message quotes it.
        void* handle = ::dlopen("libm.so.6", RTLD_LAZY | RTLD_NOLOAD);
        link_map* map = nullptr;
        // The order matters: dlinfo is asked only once the handle is known not to be null, and map
        // is read only after dlinfo has succeeded. If any step fails, a fixed path stands in.
        if (handle == nullptr || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
            return std::string("/usr/lib/libm.so.6");
        }
        return std::string(map->l_name);
    }();
    return path;
}

// The static string keeps the joined text alive until the process ends, because a row stores only
// its c_str(). A temporary built inside cases() would be gone before the test read the pointer.
const std::string& notAPlugIn() {
    static const std::string text = "the library " + mathLibrary() + " is not a logic plug-in: ";
    return text;
}

// A JSON pointer prefix for the edits. Since it is a plain char pointer, rows wrap it in
// std::string before appending to it; two char pointers cannot be added.
const char* const GROUP = "/instances/0/variableGroups/settings";
// Defined ahead of the suite's instantiation because objects in one source file are initialised in
// order, so it is ready by the time cases() reads it. The row that uses it dereferences
// versionPrefix() for both versions, so both need a prefix.
const std::string OTHER_VERSION = testsupport::versionWithOtherPrefix(KORVANE_VERSION);

// Each row should spoil one thing only, since the test accepts a single message and a second
// problem could be the one reported. Values in a row follow the order of BadInput: name,
// configuration text and edit, scenario text and edit, extra arguments, location, ending,
// libraryText.
std::vector<BadInput> cases() {
    return {
        {"malformed configuration",
         "{\n  \"header\": {\n    \"type\" \"Korvane\"\n",
         {},
         nullptr,
         {},
         {},
         "config.json:3:20: malformed JSON: ",
         "unexpected string literal; expected ':'",
         false},
        {"malformed scenario",
         nullptr,
         {},
         "{ \"period\": 1,\n  \"cycles\": 3,\n}\n",
         {},
         {},
         "scenario.json:3:1: malformed JSON: ",
         "unexpected '}'; expected string literal",
         false},
        {"number too large for JSON",
         "{\"header\": {\"type\": \"Korvane\"},\n \"instances\": [1E400]}",
         {},
         nullptr,
         {},
         {},
         "config.json:2:16: malformed JSON: ",
         "number overflow parsing '1E400'",
         false},
        {"run longer than virtual time allows",
         nullptr,
         {},
         nullptr,
         [](json& d) {
             // Together these ask for 1e12 / 1e6, a million cycles, so it is the length of 1e12 s
             // against the limit of 1e9 s that is at issue.
             d["period"] = 1e6;
             d["duration"] = 1e12;
             // With no events left, no complaint about an event can take the place of the one
             // about the run's length.
             d.erase("events");
         },
         {},
         "scenario.json: (top level): ",
         "the run would last more than 1000000000 s of virtual time",
         false},
        {"unknown key in the header",
         nullptr,
         setAt("/header/typo", "x"),
         nullptr,
         {},
         {},
         "config.json: /header/typo: ",
         "unknown key \"typo\" (allowed here: type, qualifier, description, logicName, version)",
         false},
        {"unknown key in an event",
         nullptr,
         {},
         nullptr,
         setAt("/events/0/sett", "x"),
         {},
         "scenario.json: /events/0/sett: ",
         "unknown key \"sett\" (allowed here: at, set, force, unforce, "
         "mode, instance, to, value, note)",
         false},
        {"wrong value type in a description",
         nullptr,
         setAt("/instances/0/variables/input.t.value/readable", "yes"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variables/input.t.value/readable: ",
         "expected true or false, found a string",
         false},
        {"wrong value type in the scenario",
         nullptr,
         {},
         nullptr,
         setAt("/period", "1"),
         {},
         "scenario.json: /period: ",
         "expected a number, found a string",
         false},
        {"a unit that is not a text",
         nullptr,
         {},
         nullptr,
         setAt("/unit", 10),
         {},
         "scenario.json: /unit: ",
         "expected a string, found a number",
         false},
        {"unknown type name",
         nullptr,
         setAt("/instances/0/variables/input.t.value/type", "INT"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variables/input.t.value/type: ",
         "unknown type name \"INT\" (the types are T_INT, T_UINT, T_UINTHEX, T_LONGLONG, T_ULONGLONG, "
         "T_ULONGLONGHEX, T_STRING, T_ALERT, T_UNKNOWN)",
         false},
        {"default that is no number",
         nullptr,
         setAt(std::string(GROUP) + "/setting.t.smooth/default", "on"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variableGroups/settings/setting.t.smooth/default: ",
         "\"on\" is not a T_INT, the type of \"room1.smooth\": give a whole number from -2147483648 to "
         "2147483647 (decimal, or hexadecimal after 0x)",
         false},
        {"default too large for its type",
         nullptr,
         setAt("/hostVariables/0/default", "99999999999"),
         nullptr,
         {},
         {},
         "config.json: /hostVariables/0/default: ",
         "\"99999999999\" does not fit a T_INT, the type of \"sensor.room1.t\" (from -2147483648 to "
         "2147483647)",
         false},
        {"limit too small for its type",
         nullptr,
         setAt(std::string(GROUP) + "/setting.t.calib.value/min", "-2147483649"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variableGroups/settings/setting.t.calib.value/min: ",
         "\"-2147483649\" does not fit a T_INT, the type of \"room1.calib\" (from -2147483648 to "
         "2147483647)",
         false},
        {"default below the description's min",
         nullptr,
         setAt(std::string(GROUP) + "/setting.t.calib.value/default", -60),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variableGroups/settings/setting.t.calib.value/default: ",
         "the default -60 is below the min -50 of this description",
         false},
        {"missing required field in the configuration",
         nullptr,
         eraseAt("/header", "version"),
         nullptr,
         {},
         {},
         "config.json: /header: ",
         "missing required key \"version\"",
         false},
        {"missing required field in the scenario",
         nullptr,
         {},
         nullptr,
         eraseAt("", "record"),
         {},
         "scenario.json: (top level): ",
         "missing required key \"record\"",
         false},
        {"variable described twice",
         nullptr,
         setAt(std::string(GROUP) + "/setting.t.smooth/name", "room1.calib"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variableGroups/settings/setting.t.smooth/name: ",
         "the variable \"room1.calib\" is described twice (first at "
         "/instances/0/variableGroups/settings/setting.t.calib.value)",
         false},
        // Written on one line everywhere: a trace with such a name would not read back.
        {"variable name with a line end",
         nullptr,
         setAt(std::string(GROUP) + "/setting.t.smooth/name", "room1.smooth\nt"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variableGroups/settings/setting.t.smooth/name: ",
         "the variable name \"room1.smooth\\nt\" holds a line end; a name stands on one line",
         false},
        {"instance name with a line end",
         nullptr,
         setAt("/instances/0/name", "room\r1"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/name: ",
         "the instance name \"room\\r1\" holds a line end; a name stands on one line",
         false},
        {"key given twice in one object",
         "{\"header\": {\"type\": \"Korvane\", \"type\": \"Korvane\"}}",
         {},
         nullptr,
         {},
         {},
         "config.json: /header/type: ",
         "the key \"type\" is given twice in this object",
         false},
        {"declaration key twice in one section",
         nullptr,
         setAt("/instances/0/variables/setting.t.smooth", json{{"name", "room1.smooth2"}, {"type", "T_INT"}}),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variableGroups/settings/setting.t.smooth: ",
         "the key \"setting.t.smooth\" is declared twice in this section (first at "
         "/instances/0/variables/setting.t.smooth); the library would bind only one of them",
         false},
        {"import of an unknown variable",
         nullptr,
         setAt("/instances/0/variables/input.t.value/import", "sensor.nowhere"),
         nullptr,
         {},
         {},
         "config.json: /instances/0/variables/input.t.value/import: ",
         "the import \"sensor.nowhere\" names no variable described in this file (describe it under "
         "hostVariables or declare it in a section)",
         false},
        {"event for an unknown variable",
         nullptr,
         {},
         nullptr,
         setAt("/events/0/set", "sensor.nowhere"),
         {},
         "scenario.json: /events/0/set: ",
         "no variable \"sensor.nowhere\" is described in config.json",
         false},
        {"recording an unknown variable",
         nullptr,
         {},
         nullptr,
         setAt("/record/1", "room9.t.out"),
         {},
         "scenario.json: /record/1: ",
         "no variable \"room9.t.out\" is described in config.json",
         false},
        {"mode event for an unknown instance",
         nullptr,
         {},
         nullptr,
         setAt("/events/3/instance", "room9"),
         {},
         "scenario.json: /events/3/instance: ",
         "no instance \"room9\" in config.json",
         false},
        {"event after the last cycle",
         nullptr,
         {},
         nullptr,
         setAt("/events/0/at", 240),
         {},
         "scenario.json: /events/0/at: ",
         "the event comes after the last cycle (at 239 s)",
         false},
        {"event value that is no number",
         nullptr,
         {},
         nullptr,
         setAt("/events/0/value", "hot"),
         {},
         "scenario.json: /events/0/value: ",
         "\"hot\" is not a T_INT, the type of \"sensor.room1.t\": give "
         "a whole number from -2147483648 to 2147483647 (decimal, or hexadecimal after 0x)",
         false},
        {"event value with a fraction",
         nullptr,
         {},
         nullptr,
         setAt("/events/0/value", 23.5),
         {},
         "scenario.json: /events/0/value: ",
         "the value 23.5 for \"sensor.room1.t\", a T_INT, must be a whole "
         "number without a fraction or an exponent: give a whole number from -2147483648 to 2147483647",
         false},
        {"event value too large for its type",
         nullptr,
         {},
         nullptr,
         setAt("/events/0/value", 2147483648LL),
         {},
         "scenario.json: /events/0/value: ",
         "2147483648 does not fit a T_INT, the type of \"sensor.room1.t\" (from -2147483648 to 2147483647)",
         false},
        {"forced value too large for its type",
         nullptr,
         {},
         nullptr,
         setAt("/events/10/value", "0x1ffffffff"),
         {},
         "scenario.json: /events/10/value: ",
         "\"0x1ffffffff\" does not fit a T_INT, the type of \"room1.t.out\" (from -2147483648 to 2147483647)",
         false},
        {"event value above the description's max",
         nullptr,
         {},
         nullptr,
         setAt("/events/0", json{{"at", 5}, {"set", "room1.value.mode"}, {"value", 3}}),
         {},
         "scenario.json: /events/0/value: ",
         "the value 3 for \"room1.value.mode\" is above its max 2 "
         "(described at /instances/0/variableGroups/settings/setting.t.value.mode)",
         false},
        {"mode number above the description's max",
         nullptr,
         {},
         nullptr,
         setAt("/events/3/to", 7),
         {},
         "scenario.json: /events/3/to: ",
         "the value 7 for \"room1.value.mode\" is above its max 2 "
         "(described at /instances/0/variableGroups/settings/setting.t.value.mode)",
         false},
        {"period that rounds to no time",
         nullptr,
         {},
         "{\"period\": 1e-10, \"cycles\": 3, \"record\": "
         "[\"room1.t.out\"]}",
         {},
         {},
         "scenario.json: /period: ",
         "times are counted in whole milliseconds; 1e-10 s rounds to 0 ms, give at least 0.001 s",
         false},
        {"setting the mapper refuses",
         nullptr,
         setAt("/instances/0/settings/smooth.delta", "fast"),
         nullptr,
         {},
         {},
         "config.json: /instances/0 (\"room1\"): the library refused to create the logic: ",
         "KVSetting \"smooth.delta\" is not an integer",
         true},
        {"instance variable the mapper needs is missing",
         nullptr,
         eraseAt("/instances/0/variables", "input.t.err"),
         nullptr,
         {},
         {},
         "config.json: /instances/0 (\"room1\"): the library refused to create the logic: ",
         "",
         true},
        {"wrong type name in the header",
         nullptr,
         setAt("/header/type", "korvane"),
         nullptr,
         {},
         {},
         "config.json: the library refuses this configuration: ",
         std::string("/header/type: the type \"korvane\" is not \"") + korvane::mapper::TYPE +
             "\" (the match is exact, letter case included)",
         false},
        {"wrong version prefix",
         nullptr,
         setAt("/header/version", OTHER_VERSION),
         nullptr,
         {},
         {},
         "config.json: the library refuses this configuration: ",
         "/header/version: the version prefix \"" + *zobase::zologic::versionPrefix(OTHER_VERSION) +
             "\" differs from the library's \"" + *zobase::zologic::versionPrefix(KORVANE_VERSION) +
             "\" (library version " KORVANE_VERSION "; only the part after the last '.' may differ)",
         false},
        {"empty qualifier",
         nullptr,
         setAt("/header/qualifier", ""),
         nullptr,
         {},
         {},
         "config.json: the library refuses this configuration: ",
         "/header/qualifier: the library accepts no qualifier, and this header has \"\" (remove the key)",
         false},
        {"missing library",
         nullptr,
         {},
         nullptr,
         {},
         {"--library", "@DIR/none/libKorvane.so"},
         "cannot load the library @DIR/none/libKorvane.so: ",
         "@DIR/none/libKorvane.so: cannot open shared object file: No such file or directory",
         false},
        {"library that is no shared object",
         nullptr,
         {},
         nullptr,
         {},
         {"--library", "@DIR/config.json"},
         "cannot load the library @DIR/config.json: @DIR/config.json: ",
         "",
         false},
        {"shared object that is no plug-in",
         nullptr,
         {},
         nullptr,
         {},
         {"--library", mathLibrary()},
         notAPlugIn().c_str(),
         "undefined symbol: getZobaseVersion",
         false},
        // A bare name is a file in the current folder, not one for the system's search.
        {"library named without a slash",
         nullptr,
         {},
         nullptr,
         {},
         {"--library", "libm.so.6"},
         "cannot load the library libm.so.6: ",
         "./libm.so.6: cannot open shared object file: No such file or directory",
         false},
    };
}

// Takes the text by value and edits that copy, so the shared table row stays as it was. The string
// to look for must not be empty: an empty one is found at every position and the loop would not
// end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, not at its start, so a replacement that itself
    // contains the searched string is not expanded again. With "/tmp/x" for "@DIR", "@DIR/none"
    // becomes "/tmp/x/none" and the next search starts at index 6.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Test names and failure output show the case's name, not its bytes.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

// Adds no state of its own; it ties the BadInput parameter to TEST_P, and the files of a run
// belong to the test body.
class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// EXPECT is used where later checks still make sense after a failure, ASSERT where the following
// lines rely on the condition.
TEST_P(BadInputTest, OneLocatedMessageStatusTwoAndNoOutput) {
    const BadInput& c = GetParam();
    TemporaryDirectory dir;
    writeFile(dir.file("config.json"), text(c.configText, c.configEdit, "default-config.json"));
    writeFile(dir.file("scenario.json"), text(c.scenarioText, c.scenarioEdit, "default-scenario.json"));
    // The two outputs cover different halves of the promise: out.svg exists beforehand and must
    // keep this content, while out.csv does not exist and must not appear.
    writeFile(dir.file("out.svg"), "previous plot");
    // The names are relative and the run takes place in the test directory, so messages quote
    // plain "config.json" and the table needs no directory for them.
    std::vector<std::string> arguments = {"--config", "config.json", "--scenario", "scenario.json",
                                          "--csv",    "out.csv",     "--plot",     "out.svg"};
    for (const std::string& extra : c.extraArguments) {
        // Filled in here because the directory is created anew for the test and is unknown when
        // the table is built.
        arguments.push_back(replaceAll(extra, "@DIR", dir.path()));
    }
    ProcessResult run = runSimulator(arguments, dir.path());

    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    std::string message = run.err;
    // Stops here on an empty message, because pop_back() below is undefined on an empty string.
    ASSERT_FALSE(message.empty());
    // The first line end must also be the last character, which rules out both a second line and a
    // missing line end: without any, find() gives npos, which does not equal size() - 1.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    // Without its line end the message finishes with the problem's last words, which is what
    // endsWith is compared with.
    message.pop_back();
    std::string start = "korvane-sim: " + replaceAll(c.location, "@DIR", dir.path());
    // Must hold before going on, since substr() below throws if the message is shorter than start.
    ASSERT_EQ(message.compare(0, start.size(), start), 0) << message;
    std::string end = replaceAll(c.endsWith, "@DIR", dir.path());
    // Start and end are matched separately, so this keeps them from overlapping: a message too
    // short to hold both could otherwise satisfy the two comparisons with the same characters.
    EXPECT_GE(message.size(), start.size() + end.size());
    EXPECT_EQ(message.compare(message.size() - end.size(), end.size(), end), 0) << message;
    if (c.libraryText) {
        // The library's located text: "[line]: file signature text".
        std::string rest = message.substr(start.size());
        EXPECT_EQ(rest.compare(0, 1, "["), 0) << rest;
        EXPECT_NE(rest.find("]: "), std::string::npos) << rest;
    }
    // Vectors compare element by element, so this relies on entries() giving the names in
    // alphabetical order. Any extra file fails it too, including a temporary one left behind by an
    // abandoned write.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config.json", "out.svg", "scenario.json"}));
    EXPECT_EQ(readFile(dir.file("out.svg")), "previous plot");
}

INSTANTIATE_TEST_SUITE_P(Simulator, BadInputTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // GoogleTest takes only letters, digits and underscores here, so
                                 // "default that is no number" becomes default_that_is_no_number.
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// Not bad input: what the library throws in a cycle is its instance's error,
// reported with the library's own located text once the outputs are whole.
TEST(LibraryThrowsInACycle, TheInstanceFailsTheRunGoesOnAndExitsOne) {
    TemporaryDirectory dir;
    writeFile(dir.file("config.json"), text(nullptr,
                                            [](json& d) {
                                                // The changed type must pass the checks made before
                                                // the run, or the exit status would be 2. The import
                                                // goes as well, so the sensor no longer feeds this
                                                // variable.
                                                d["/instances/0/variables/input.t.value/type"_json_pointer] =
                                                    "T_UINT";
                                                d["/instances/0/variables/input.t.value"_json_pointer].erase(
                                                    "import");
                                            },
                                            "default-config.json"));
    writeFile(dir.file("scenario.json"), readFile(examplePath("default-scenario.json")));
    ProcessResult run = runSimulator(
        {"--config", "config.json", "--scenario", "scenario.json", "--csv", "out.csv", "--quiet"}, dir.path());
    // Status 1 sets a failure during the run apart from the 2 given for bad input, where no run
    // takes place.
    EXPECT_EQ(run.exitStatus, 1);
    // The example smooths with a period of 5 s and needs more than that to pass, so with 1 s
    // cycles the first step is due at 6 s, and that is where the failure is expected. The final
    // "[" opens the library's own located text.
    const std::string start = "korvane-sim: error: the instance room1 failed in its cycle at 6 s: [";
    EXPECT_EQ(run.err.compare(0, start.size(), start), 0) << run.err;
    // The plural shows that the instance failed again in at least two further cycles, and those
    // are folded into this line instead of being reported one by one.
    EXPECT_NE(run.err.find(" later cycles)\n"), std::string::npos) << run.err;
    // This works because --quiet keeps the summary off standard error, leaving the failure as the
    // only line there.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // A row for 239 s, the last of the 240 cycles, shows that the run went on to its end. The
    // leading line end ties the match to the start of a row, so a 239 in another column does not
    // count.
    EXPECT_NE(readFile(dir.file("out.csv")).find("\n239,"), std::string::npos);
}

// The failures' report, whatever order the instances failed in: one line an
// instance that failed, in instance order, with the count of its later cycles.
TEST(LibraryThrowsInACycle, EachFailingInstanceGivesOneLineInInstanceOrder) {
    // Three instances, so the valid indexes are 0 to 2. Index 1 never fails below and must not
    // appear in the report.
    korvanesim::LogicFailures failures(3);
    EXPECT_FALSE(failures.any());
    // Instance 2 fails before instance 0, so a report in order of time would put "c" first; the
    // expected lines put "a" first.
    failures.logicFailed(1000, 2, "c");
    failures.logicFailed(2000, 0, "a");
    // A repeated failure adds to the instance's count and its text is dropped. Instance 0 fails
    // twice, giving 1 later cycle, and instance 2 three times, giving 2, which also covers both
    // the singular and the plural wording.
    failures.logicFailed(3000, 0, "a again");
    failures.logicFailed(4000, 2, "c again");
    failures.logicFailed(5000, 2, "c once more");
    EXPECT_TRUE(failures.any());
    EXPECT_EQ(failures.lines(), (std::vector<std::string>{"error: a (and in 1 later cycle)",
                                                          "error: c (and in 2 later cycles)"}));
    // Index 3 is one past the last instance, the smallest value that has to be rejected.
    EXPECT_THROW(failures.logicFailed(6000, 3, "no such instance"), std::out_of_range);
}

} // namespace
