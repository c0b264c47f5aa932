// The simulator's loaders in-process, for what needs no run: the file read
// whole, the places of complaints, values checked for their declared type,
// and the length of run a scenario may ask for.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hostkit/ConfigLoader.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"
#include "simulator/load/TrendInput.h"
#include "simulator/model/EventValue.h"
#include "hostkit/InputError.h"

namespace {

using korvanekit::InputError;
using korvanekit::JsonDocument;

// Turns the outcome of an action into one string, so that tables can list refusals and successes
// alike. Just InputError is caught: an exception of another type passes through and fails the
// test.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const korvanekit::InputError& error) {
        return error.what();
    }
    return "(accepted)";
}

// Its nodes refer into the document: a root is only had from one that lives on.
template <typename Document, typename = void> struct GivesRoot : std::false_type {};
// Chosen when root() can be called on a Document of the given value category. declval of a plain
// type is an rvalue, so GivesRoot<JsonDocument> asks about a temporary, while the const reference
// asks about a named document.
template <typename Document>
struct GivesRoot<Document, std::void_t<decltype(std::declval<Document>().root())>> : std::true_type {};
static_assert(GivesRoot<const korvanekit::JsonDocument&>::value, "a document at hand gives its root");
static_assert(!GivesRoot<korvanekit::JsonDocument>::value, "a temporary document gives no root");

korvanekit::LoadedConfig defaultConfig() {
    return korvanekit::loadConfig(korvanekit::JsonDocument::fromFile(KORVANE_EXAMPLES_DIR "/default-config.json"));
}

TEST(JsonDocumentTest, RefusesAnyByteAfterTheValueNulIncluded) {
    const std::string value = "{\"period\": 1, \"cycles\": 3, \"record\": [\"room1.t.out\"]}";
    const std::string path = ::testing::TempDir() + "nul-scenario.json";
    // The lengths 7 and 2 are given because a string built from a plain literal would stop at the
    // NUL, and the byte under test would be lost.
    for (const std::string& tail : {std::string("\0{\"junk", 7), std::string(" \0", 2), std::string(" x")}) {
        std::ofstream(path, std::ios::binary) << value << tail;
        const std::string message = failureOf([&] { korvanekit::JsonDocument::fromFile(path); });
        EXPECT_EQ(message.rfind(path + ":1:", 0), 0u) << message;
        EXPECT_NE(message.find("malformed JSON: "), std::string::npos) << message;
    }
    // Trailing white space is no fault: a newline, a tab and a space after the value are accepted.
    EXPECT_EQ(failureOf([&] { korvanekit::JsonDocument("s.json", value + "\n\t "); }), "(accepted)");
    std::remove(path.c_str());
}

// Reading stops at the limit, or at once at a byte no JSON text starts with
// or holds (a device without end); test reads regular files only.
TEST(JsonDocumentTest, ReadsNoFurtherThanTheLimitAndOnlyRegularFilesWhenAsked) {
    const std::string spaces = ::testing::TempDir() + "spaces.json";
    const std::string letters = ::testing::TempDir() + "letters.json";
    // Both files hold 2 MiB, twice the limit passed below. This one stays possible JSON for as
    // long as it is read, an open array followed by spaces, so the limit is what ends the reading.
    std::ofstream(spaces, std::ios::binary) << "[" << std::string(2u << 20, ' ');
    // Here the third byte is already wrong, so the complaint must be the syntax error at column 3
    // and not the size.
    std::ofstream(letters, std::ios::binary) << "  " << std::string(2u << 20, 'x');
    const struct {
        std::string path;
        korvanekit::JsonDocument::Source source;
        std::string message;
    } cases[] = {
        {spaces, korvanekit::JsonDocument::ANY_FILE,
         spaces + ": the file is larger than 1 MiB, the most korvane-sim reads"},
        {"/dev/zero", korvanekit::JsonDocument::ANY_FILE,
         "/dev/zero:1:1: malformed JSON: a NUL byte, which JSON text cannot contain"},
        {letters, korvanekit::JsonDocument::ANY_FILE,
         letters + ":1:3: malformed JSON: syntax error while parsing value - invalid literal; last read: '  x'"},
        {"/dev/null", korvanekit::JsonDocument::REGULAR_FILE_ONLY, "/dev/null: not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            korvanekit::JsonDocument::fromFile(c.path, c.source, 1u << 20);
            // Reached when fromFile returns normally. Without it a file that was wrongly accepted
            // would pass unnoticed, since the comparison stands in the handler.
            ADD_FAILURE() << c.path << " read";
        } catch (const korvanekit::InputError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    std::remove(spaces.c_str());
    std::remove(letters.c_str());
    // 300 MiB is 314,572,800 bytes, which leaves about 3,145 bytes for each of 100,000 instances.
    EXPECT_GE(korvanekit::JsonDocument::MAX_FILE_BYTES, 300u << 20) << "room for 100,000 instances";
}

TEST(JsonDocumentTest, NamesTheDuplicateKeyWhereverItStands) {
    // The expected places are JSON pointers: array elements appear by index from 0, and in a key
    // "~" is written ~0 and "/" is written ~1. So the key "a/b" in element 0 gives /0/a~1b, and
    // its doubled "~" gives /0/a~1b/~0.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"a": 1, "a": 2})", "d.json: /a: the key \"a\" is given twice in this object"},
        {R"({"a": [1, {"x": 1}, {"y": [0, {"k": 1, "k": 2}]}]})",
         "d.json: /a/2/y/1/k: the key \"k\" is given twice in this object"},
        {R"([{"a/b": {"~": 1, "~": 1}}])", "d.json: /0/a~1b/~0: the key \"~\" is given twice in this object"},
        // The top level's events leave for the packed store as each is read.
        {R"({"events": [{"at": 1}, 2, {"v": [[], {"k": 1, "k": 2}]}]})",
         "d.json: /events/2/v/1/k: the key \"k\" is given twice in this object"},
        // The same key in sibling objects is no duplicate.
        {R"({"e": [{"at": 1}, {"at": 2}], "at": {"at": 3}})", "(accepted)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { korvanekit::JsonDocument("d.json", c.text); }), c.message) << c.text;
    }
    // An array under a key other than "events" stays in the tree, so root() must give exactly what
    // a plain parse gives.
    const korvanekit::JsonDocument nested("d.json", R"({"e": [{"at": 1, "v": [true, null, "x", -2, 3.5]}]})");
    EXPECT_EQ(nested.root().raw(),
              nlohmann::json::parse(R"({"e": [{"at": 1, "v": [true, null, "x", -2, 3.5]}]})"));
    // Packed and unpacked, each event keeps its values and their kinds.
    const char* events =
        R"([{"at": 18446744073709551615, "v": [true, null, "x\u00e9", -2, 0.1]}, 7, -7, 1e300, [], {}])";
    // The inner "e" shows that a neighbouring array is left in the tree while the events move to
    // the store read through event().
    const korvanekit::JsonDocument packed("d.json", std::string(R"({"events": )") + events + R"(, "e": [1]})");
    const nlohmann::json expected = nlohmann::json::parse(events);
    // An assertion that stops the test, because the loop below asks for events by the indices of
    // the expected array.
    ASSERT_EQ(packed.eventCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(packed.event(i), expected[i]) << i;
        // The kinds are compared separately because nlohmann's equality treats numbers of
        // different kinds as equal when their values are: 7 stored as a float would pass the line
        // above.
        EXPECT_EQ(packed.event(i).type(), expected[i].type()) << i;
    }
    // Element 3 of "v" is -2, which must come back as a signed integer.
    EXPECT_EQ(packed.event(0)["v"][3].type(), nlohmann::json::value_t::number_integer);
    // The key "events" stays in the tree with an empty array, although six events were read.
    EXPECT_EQ(packed.root().raw(), nlohmann::json::parse(R"({"events": [], "e": [1]})"));
}

// What a configuration's records hold, in a form two loads can be compared by.
std::string recordsOf(const korvanekit::LoadedConfig& config) {
    nlohmann::json out;
    out["header"] = {config.logic.header.typeName, config.logic.header.logicName, config.logic.header.version};
    for (const korvanekit::HostVariableEntry& host : config.hostVariables) {
        out["host"].push_back({host.info.name, config.describedAt(host.info.name)});
    }
    // Reduces a section to an array of its keys, settings, alerts and origin. It serves the global
    // section and the instances alike, so a field added here is compared for both.
    auto section = [](const zobase::zologic::LogicConfig::ConfigSection& s) {
        nlohmann::json keys;
        for (const auto& d : s.variables) {
            // An optional name that is absent is written as "", so this form does not tell an
            // absent name from an empty one.
            keys.push_back({d.first, d.second.info.name, d.second.importName ? *d.second.importName : "",
                            d.second.remoteName ? *d.second.remoteName : ""});
        }
        for (const auto& g : s.variableGroups) {
            for (const auto& d : g.second) {
                // The group's name leads the entry, which keeps equal keys in two groups apart.
                keys.push_back({g.first, d.first, d.second.info.name, d.second.extraName ? *d.second.extraName : ""});
            }
        }
        for (const auto& r : s.importVariables) {
            keys.push_back({r.first, r.second.name});
        }
        return nlohmann::json{keys, s.kvSettings, std::vector<std::string>(s.alerts.begin(), s.alerts.end()),
                              s.origin};
    };
    out["global"] = section(config.logic.section);
    for (const auto& instance : config.logic.instances) {
        out["instances"].push_back({instance.name, section(instance.section)});
    }
    // Sorted maps make the text independent of the order in which names() lists the variables; two
    // loads that hold the same records must dump to the same string.
    std::map<std::string, int> types;
    std::map<std::string, std::string> places;
    for (const std::string& name : config.descriptions.names()) {
        types[name] = config.typeAt(name);
        places[name] = config.describedAt(name);
    }
    out["types"] = types;
    out["describedAt"] = places;
    for (const auto& named : types) {
        // Variables without limits are left out. For the others the entry says whether a minimum
        // and a maximum are there, not what they are.
        if (const korvanekit::DeclaredLimits* limits = config.limitsOf(named.first)) {
            out["limits"].push_back({named.first, bool(limits->min), bool(limits->max)});
        }
    }
    return out.dump();
}

// Loads straight from the text, and gives either the records or the refusal. With one string for
// both outcomes, a comparison with wholeOrRefused also catches a text that one way accepts and the
// other refuses.
std::string streamedOrRefused(const std::string& text) {
    std::string records;
    std::string failure = failureOf([&] { records = recordsOf(korvanekit::loadConfig("c.json", text)); });
    return failure == "(accepted)" ? records : failure;
}

// The same text, parsed into a JsonDocument before loadConfig sees it. The name c.json must match
// the one used in streamedOrRefused, because refusals begin with it.
std::string wholeOrRefused(const std::string& text) {
    std::string records;
    std::string failure =
        failureOf([&] { records = recordsOf(korvanekit::loadConfig(korvanekit::JsonDocument("c.json", text))); });
    return failure == "(accepted)" ? records : failure;
}

// Many rooms' names (the table of descriptions grows many times): each keeps
// its type, place and limits, and a name described again late is refused
// with the place of the first description.
TEST(ConfigLoaderTest, EveryNameOfAFleetKeepsItsTypePlaceAndLimits) {
    // Leaves the instances array open. The uses below close it with "]}", which lets the last
    // check add one more room to the same text.
    const std::string header = R"({"header": {"type": "Korvane", "version": "1", "logicName": "m"}, "instances": [)";
    // Variable t gets limits from 0 to i and u gets none. The name of u is passed in, so that a
    // late room can claim a name that an earlier one described.
    auto room = [](int i, const std::string& out) {
        const std::string name = "room" + std::to_string(i);
        return R"({"name": ")" + name + R"(", "variables": {"t": {"name": ")" + name +
               R"(.t", "type": "T_INT", "min": 0, "max": )" + std::to_string(i) + R"(}, "u": {"name": ")" + out +
               R"(", "type": "T_UINT"}}})";
    };
    std::string text = header;
    for (int i = 0; i < 500; ++i) {
        text += (i == 0 ? "" : ", ") + room(i, "room" + std::to_string(i) + ".u");
    }
    const korvanekit::LoadedConfig config = korvanekit::loadConfig("c.json", text + "]}");
    // 500 rooms with two variables each.
    EXPECT_EQ(config.descriptions.size(), 1000u);
    for (int i = 0; i < 500; ++i) {
        const std::string name = "room" + std::to_string(i);
        // Stops the test on a null pointer, which the next line would dereference.
        ASSERT_NE(config.typeOf(name + ".t"), nullptr) << i;
        EXPECT_EQ(*config.typeOf(name + ".t"), zobase::T_INT);
        EXPECT_EQ(config.typeAt(name + ".u"), zobase::T_UINT);
        EXPECT_EQ(config.describedAt(name + ".u"), "/instances/" + std::to_string(i) + "/variables/u");
        ASSERT_NE(config.limitsOf(name + ".t"), nullptr) << i;
        // The maximum differs from room to room, so limits filed under the wrong name would show.
        EXPECT_TRUE(*config.limitsOf(name + ".t")->max == zobase::Variant(i)) << i;
        EXPECT_EQ(config.limitsOf(name + ".u"), nullptr);
    }
    // One past the last room: an unknown name gives a null pointer here, while describedAt throws
    // out_of_range for the same name.
    EXPECT_EQ(config.typeOf("room500.t"), nullptr);
    // "room1" is an instance's name and the beginning of many variable names, but no variable
    // itself, so the lookup must compare whole names.
    EXPECT_EQ(config.typeOf("room1"), nullptr);
    EXPECT_THROW(config.describedAt("room500.t"), std::out_of_range);
    // Room 500 names its u "room3.u". The refusal points at the second description and quotes the
    // first, 497 rooms earlier.
    EXPECT_EQ(failureOf([&] { korvanekit::loadConfig("c.json", text + ", " + room(500, "room3.u") + "]}"); }),
              "c.json: /instances/500/variables/u/name: the variable \"room3.u\" is described twice (first at "
              "/instances/3/variables/u)");
}

// A key declared again names where it was first declared, its group's name
// escaped as in any JSON pointer.
TEST(ConfigLoaderTest, AKeyDeclaredTwiceNamesItsFirstPlaceInAGroup) {
    // The variables' names r.a and r.b differ on purpose, so the clash of the key "k" between the
    // two groups is the one fault in the text.
    const std::string text = R"({"header": {"type": "Korvane", "version": "1", "logicName": "m"}, "instances": [
        {"name": "r", "variableGroups": {"a/b": {"k": {"name": "r.a", "type": "T_INT"}},
                                         "b": {"k": {"name": "r.b", "type": "T_INT"}}}}]})";
    EXPECT_EQ(failureOf([&] { korvanekit::loadConfig("c.json", text); }),
              "c.json: /instances/0/variableGroups/b/k: the key \"k\" is declared twice in this section (first at "
              "/instances/0/variableGroups/a~1b/k); the library would bind only one of them");
}

// Each field of a description or a reference that is there with the wrong
// kind of value is refused at its own place.
TEST(ConfigLoaderTest, RefusesAFieldOfTheWrongKindAtItsPlace) {
    // Each argument is a piece of JSON that begins with a comma and is put at the end of one
    // object: the host variable, the declaration of "in", or the reference. An empty string leaves
    // that object valid, so a case carries just the faults it names.
    auto file = [](const std::string& host, const std::string& declaration, const std::string& reference) {
        return R"({"header": {"type": "Korvane", "version": "1", "logicName": "m"},
                   "hostVariables": [{"name": "s", "type": "T_INT")" + host + R"(}],
                   "instances": [{"name": "r", "variables": {"in": {"name": "r.in", "type": "T_INT")" +
               declaration + R"(}}, "importVariables": {"ref": {"name": "s")" + reference + "}}}]}";
    };
    // With two wrong fields, the order of the allowed keys decides and not the order in the file.
    // In the text extraFlag comes before readable, yet readable is refused, because the list has
    // it earlier; extraText wins over extraFlag in the same way.
    const struct {
        std::string text;
        std::string failure;
    } cases[] = {
        {file(R"(, "externalWritable": 1)", "", ""),
         "c.json: /hostVariables/0/externalWritable: expected true or false, found a number"},
        {file(R"(, "infoFlags": "3")", "", ""), "c.json: /hostVariables/0/infoFlags: expected an integer, found a string"},
        {file("", R"(, "import": 5)", ""), "c.json: /instances/0/variables/in/import: expected a string, found a number"},
        {file("", R"(, "extraText": true)", ""),
         "c.json: /instances/0/variables/in/extraText: expected a string, found a boolean"},
        // Two wrong: the first listed is refused, on every target.
        {file("", R"(, "extraFlag": "x", "readable": 0)", ""),
         "c.json: /instances/0/variables/in/readable: expected true or false, found a number"},
        {file("", R"(, "extraFlag": "x", "extraText": 2)", ""),
         "c.json: /instances/0/variables/in/extraText: expected a string, found a number"},
        {file("", R"(, "imprt": "s")", ""),
         "c.json: /instances/0/variables/in/imprt: unknown key \"imprt\" (allowed here: name, type, readable, "
         "writable, externalReadable, externalWritable, default, min, max, extraText, extraFlag, infoFlags, import, "
         "remote, extra)"},
        {file("", "", R"(, "remote": [])"), "c.json: /instances/0/importVariables/ref/remote: expected a string, found an array"},
        {file("", "", R"(, "extra": "e", "import": "s")"), "(accepted)"},
    };
    for (const auto& c : cases) {
        // Checked for both ways of loading, so that the message and its place do not depend on
        // whether the text was parsed as a whole first.
        EXPECT_EQ(failureOf([&] { korvanekit::loadConfig("c.json", c.text); }), c.failure) << c.text;
        EXPECT_EQ(failureOf([&] { korvanekit::loadConfig(korvanekit::JsonDocument("c.json", c.text)); }), c.failure);
    }
}

// Read as it is parsed, a configuration gives the records and the refusals
// the whole document gives, whatever the order of its parts and its faults.
TEST(ConfigLoaderTest, ReadAsItIsParsedItGivesWhatTheWholeDocumentGives) {
    const std::string header = R"("header": {"type": "Korvane", "version": "1", "logicName": "m"})";
    const std::string host = R"("hostVariables": [{"name": "s.t", "type": "T_INT", "default": "5"},
                                                  {"name": "s.e", "type": "T_INT", "min": "0", "max": "9"}])";
    const std::string global = R"("global": {"settings": {"site": "x"}, "variables": {"g": {"name": "g.v", "type": "T_INT"}}})";
    // Gives a room that uses most parts of an instance: an import of s.t, a remote s.e, a group,
    // an alert and a setting. The extra text goes in before the closing brace and has to begin
    // with its own comma.
    auto room = [](const std::string& name, const std::string& extra) {
        return R"({"name": ")" + name + R"(", "variables": {"in": {"name": ")" + name +
               R"(.in", "type": "T_INT", "import": "s.t"}, "out": {"name": ")" + name +
               R"(.out", "type": "T_INT", "remote": "s.e", "default": "1"}},
                  "variableGroups": {"set": {"k": {"name": ")" + name + R"(.k", "type": "T_INT", "extra": "e"}}},
                  "alerts": ["a"], "settings": {"smooth.delta": 5})" + extra + "}";
    };
    const std::string rooms = R"("instances": [)" + room("r1", "") + ", " + room("r2", "") + "]";
    // The checks after the loop use cases[0] as the valid file and cases[3] as the one with two
    // faults, so new cases belong after those.
    const std::string cases[] = {
        "{" + header + ", " + host + ", " + global + ", " + rooms + "}",
        // The parts in another order, the instances before what they import.
        "{" + rooms + ", " + global + ", " + host + ", " + header + "}",
        "{" + header + ", " + global + ", " + rooms + "}",
        // An instance's fault, then a later one of another kind.
        "{" + header + ", " + host + R"(, "instances": [)" + room("r1", "") + ", " + room("", "") + "], \"x\": 1}",
        "{" + header + ", " + host + R"(, "instances": [)" + room("r1", "") + ", " + room("r1", "") + "]}",
        // Described twice: which one is first depends on the order of the parts.
        "{" + header + R"(, "instances": [)" + room("r1", "") + "], " +
            R"("hostVariables": [{"name": "r1.k", "type": "T_INT"}, {"name": "s.t", "type": "T_INT"},
                                 {"name": "s.e", "type": "T_INT"}]})",
        "{" + header + ", " + host + R"(, "instances": [)" + room("r1", R"(, "bad": 1)") + "]}",
        "{" + header + ", " + host + R"(, "instances": [)" + room("r1", R"(, "bad": 1)") + "], \"z\": }",
        "{" + header + ", " + host + R"(, "instances": [)" + room("r1", "") + "], \"hostVariables\": []}",
        "{" + header + ", " + host + R"(, "instances": {"r1": 1}})",
        "{" + header + R"(, "instances": [)" + room("r1", "") + "]}",
        "{" + host + R"(, "instances": [)" + room("r1", "") + "]}",
    };
    for (const std::string& text : cases) {
        // The test does not say what each case gives, only that both ways agree, on the records as
        // well as on the wording of a refusal.
        EXPECT_EQ(streamedOrRefused(text), wholeOrRefused(text)) << text;
    }
    // The example is read into a string to go through the overload that takes text, and is then
    // compared with the same file loaded by way of a JsonDocument.
    const std::string example = [] {
        std::ifstream in(KORVANE_EXAMPLES_DIR "/default-config.json");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    EXPECT_EQ(recordsOf(korvanekit::loadConfig(KORVANE_EXAMPLES_DIR "/default-config.json", example)),
              recordsOf(defaultConfig()));
    // Guards the comparisons above, which would also hold if both ways refused everything: the
    // first case must give records and not a message that begins with the file's name.
    EXPECT_EQ(streamedOrRefused(cases[0]).find("c.json:"), std::string::npos) << "accepted";
    // The top level's fault comes first, though the parser meets it last.
    EXPECT_EQ(streamedOrRefused(cases[3]),
              "c.json: /x: unknown key \"x\" (allowed here: $schema, header, hostVariables, global, instances)");
}

// The elements a reader takes leave the document as each one ends.
TEST(JsonDocumentTest, HandsTheElementsOfTheArraysAReaderTakesAsEachEnds) {
    // Takes the arrays "a" and "events", and logs each element with its key, index and text, so
    // that one comparison covers the order, the indices and the values.
    struct Reader : korvanekit::JsonElementReader {
        std::vector<std::string> seen;
        bool reads(const std::string& key) const override { return key == "a" || key == "events"; }
        void element(const std::string& key, std::size_t index, const nlohmann::json& value) override {
            seen.push_back(key + "/" + std::to_string(index) + "=" + value.dump());
        }
    } reader;
    const korvanekit::JsonDocument document(
        "d.json", R"({"a": [1, {"x": [2]}, []], "b": [3], "c": {"a": [4]}, "events": [5]})", &reader);
    // "b" is not asked for. The "a" inside "c" is not handed over either, since reads() is about
    // the keys of the top level.
    EXPECT_EQ(reader.seen, (std::vector<std::string>{"a/0=1", "a/1={\"x\":[2]}", "a/2=[]", "events/0=5"}));
    // Arrays that were taken stay as empty arrays under their keys; the others are kept whole, the
    // nested "a" included.
    EXPECT_EQ(document.root().raw(), nlohmann::json::parse(R"({"a": [], "b": [3], "c": {"a": [4]}, "events": []})"));
    // The reader took the event, so none is left for the packed store.
    EXPECT_EQ(document.eventCount(), 0u);
    // The place still counts from the top of the document, /a/0/k, although the element is bound
    // for the reader.
    EXPECT_EQ(failureOf([&] { korvanekit::JsonDocument("d.json", R"({"a": [{"k": 1, "k": 2}]})", &reader); }),
              "d.json: /a/0/k: the key \"k\" is given twice in this object");
}

// The file is parsed ahead of the reader: a reader that fails stops the
// parse wherever it stands, and a fault the parser meets later comes after
// every element before it was read, as if the two took turns.
TEST(JsonDocumentTest, AReaderBehindTheParserSeesTheElementsAndFaultsInFileOrder) {
    // Counts the elements it accepted and refuses the one at failAt. The throw comes before the
    // count is raised, so after a refusal at index 3 seen is 3, for the elements 0, 1 and 2.
    struct Reader : korvanekit::JsonElementReader {
        std::size_t failAt;
        std::size_t seen = 0;
        explicit Reader(std::size_t at) : failAt(at) {}
        bool reads(const std::string& key) const override { return key == "a"; }
        void element(const std::string&, std::size_t index, const nlohmann::json& value) override {
            // The index must equal the number of elements accepted so far, which rules out one
            // that is skipped, repeated or out of order.
            EXPECT_EQ(index, seen);
            EXPECT_EQ(value, nlohmann::json({{"i", index}}));
            if (index == failAt) {
                throw InputError("refused " + std::to_string(index));
            }
            ++seen;
        }
    };
    std::string elements;
    for (int i = 0; i < 5000; ++i) {
        elements += (i == 0 ? "" : ", ") + std::string(R"({"i": )") + std::to_string(i) + "}";
    }
    const std::string whole = R"({"a": [)" + elements + "]}";
    // The same elements followed by a comma and a closing brace. The fault is the last byte of the
    // single line, so its column is cut.size().
    const std::string cut = R"({"a": [)" + elements + "], }";
    // A failAt of 99999 lies beyond the 5000 elements and so never fails. In the cut text it lets
    // all 5000 be read before the syntax error is reported, while a refusal at 4000 must win over
    // that error, wherever the parser has got to by then.
    const struct {
        const std::string* text;
        std::size_t failAt;
        std::size_t seen;
        std::string failure;
    } cases[] = {
        {&whole, 99999, 5000, "(accepted)"},
        {&whole, 3, 3, "refused 3"},
        {&whole, 4999, 4999, "refused 4999"},
        {&cut, 99999, 5000, "d.json:1:" + std::to_string(cut.size()) + ": malformed JSON: syntax error while parsing "
                                                                  "object key - unexpected '}'; expected string literal"},
        {&cut, 4000, 4000, "refused 4000"},
    };
    for (const auto& c : cases) {
        // A new reader for each case, as seen has to start from 0.
        Reader reader(c.failAt);
        EXPECT_EQ(failureOf([&] { JsonDocument("d.json", *c.text, &reader); }), c.failure) << c.failAt;
        EXPECT_EQ(reader.seen, c.seen) << c.failAt;
    }
}

// An event keeps its value narrowed; each alternative comes back as it went in.
TEST(EventValueTest, GivesBackEveryAlternativeUnchanged) {
    using zobase::Variant;
    // The lowest integers are written as a sum because the literal 2147483648 does not fit an int:
    // negating it would give a wider type and so choose another alternative of the Variant. The
    // same holds for the lowest long long.
    const Variant values[] = {
        Variant(-2147483647 - 1),
        Variant(4294967295u),
        Variant(-9223372036854775807LL - 1),
        Variant(18446744073709551615ULL),
        Variant(std::string("a text longer than the short-string room")),
        Variant(zobase::types::Alert(zobase::types::NM_SMS, "desk", "too warm", "u-1", 3)),
    };
    for (const Variant& value : values) {
        const korvanesim::EventValue held(value);
        // The alternative is compared as well as the value, so a number that came back in another
        // integer type would be caught even if it counted as equal.
        EXPECT_EQ(held.get().which(), value.which());
        EXPECT_TRUE(held.get() == value) << value.which();
    }
    // An EventValue made without a value holds the int 0.
    EXPECT_TRUE(korvanesim::EventValue().get() == Variant(0));
}

// Every integer type at and beyond its edges, as JSON numbers and as texts:
// exactly the type's values are taken, each as the library would read it.
TEST(TypedValueTest, TakesExactlyTheValuesOfTheDeclaredType) {
    using zobase::Variant;
    // A row either has a null refusal and is compared with expected, or names the start of its
    // refusal, and then the 0 in expected is a filler. "does not fit" goes with numbers outside
    // the range, "is not a" with texts that are no whole number. Hexadecimal text gives the bits
    // of the type: "0xFFFFFFFF" is -1 as a T_INT, while "0x100000000" needs a 33rd bit. As a JSON
    // number 18446744073709551616 is beyond 64 bits and is parsed as a float, hence the rounded
    // value in its message.
    const struct {
        zobase::Type type;
        const char* json;
        Variant expected; // when accepted
        const char* refusal; // the message's start after "v.json: /v: ", or nullptr
    } cases[] = {
        {zobase::T_INT, "2147483647", 2147483647, nullptr},
        {zobase::T_INT, "-2147483648", static_cast<int>(-2147483647 - 1), nullptr},
        {zobase::T_INT, "\"-2147483648\"", static_cast<int>(-2147483647 - 1), nullptr},
        {zobase::T_INT, "\"+7\"", 7, nullptr},
        {zobase::T_INT, "\"0xFFFFFFFF\"", -1, nullptr},
        {zobase::T_INT, "\"0X10\"", 16, nullptr},
        {zobase::T_INT, "2147483648", 0, "2147483648 does not fit a T_INT"},
        {zobase::T_INT, "\"-2147483649\"", 0, "\"-2147483649\" does not fit a T_INT"},
        {zobase::T_INT, "\"99999999999\"", 0, "\"99999999999\" does not fit a T_INT"},
        {zobase::T_INT, "\"0x100000000\"", 0, "\"0x100000000\" does not fit a T_INT"},
        {zobase::T_INT, "\"42abc\"", 0, "\"42abc\" is not a T_INT"},
        {zobase::T_INT, "\" 42\"", 0, "\" 42\" is not a T_INT"},
        {zobase::T_INT, "\"0x\"", 0, "\"0x\" is not a T_INT"},
        {zobase::T_INT, "\"-\"", 0, "\"-\" is not a T_INT"},
        {zobase::T_INT, "\"\"", 0, "\"\" is not a T_INT"},
        {zobase::T_INT, "\"0x-1\"", 0, "\"0x-1\" is not a T_INT"},
        {zobase::T_INT, "1e3", 0, "the value 1000.0 for \"v\", a T_INT, must be a whole number"},
        {zobase::T_INT, "true", 0, "expected a string or an integer, found a boolean"},
        {zobase::T_UINT, "4294967295", 4294967295u, nullptr},
        {zobase::T_UINT, "\"-0\"", 0u, nullptr},
        {zobase::T_UINT, "4294967296", 0,
         "4294967296 does not fit a T_UINT, the type of \"v\" (from 0 to 4294967295)"},
        {zobase::T_UINT, "-1", 0, "-1 does not fit a T_UINT"},
        {zobase::T_UINT, "\"-1\"", 0, "\"-1\" does not fit a T_UINT"},
        {zobase::T_UINTHEX, "\"0xffffffff\"", 4294967295u, nullptr},
        {zobase::T_UINTHEX, "26", 26u, nullptr},
        {zobase::T_LONGLONG, "9223372036854775807", 9223372036854775807LL, nullptr},
        {zobase::T_LONGLONG, "\"-9223372036854775808\"", static_cast<long long>(-9223372036854775807LL - 1),
         nullptr},
        {zobase::T_LONGLONG, "\"0xffffffffffffffff\"", -1LL, nullptr},
        {zobase::T_LONGLONG, "9223372036854775808", 0, "9223372036854775808 does not fit a T_LONGLONG"},
        {zobase::T_LONGLONG, "\"-9223372036854775809\"", 0,
         "\"-9223372036854775809\" does not fit a T_LONGLONG"},
        {zobase::T_ULONGLONG, "18446744073709551615", 18446744073709551615ULL, nullptr},
        {zobase::T_ULONGLONG, "\"18446744073709551616\"", 0,
         "\"18446744073709551616\" does not fit a T_ULONGLONG, the type of \"v\" (from 0 to "
         "18446744073709551615)"},
        {zobase::T_ULONGLONG, "18446744073709551616", 0, "the value 1.8446744073709552e+19 does not fit a T_ULONGLONG"},
        {zobase::T_ULONGLONG, "\"0x10000000000000000\"", 0, "\"0x10000000000000000\" does not fit"},
        {zobase::T_ULONGLONGHEX, "\"0xFFFFFFFFFFFFFFFF\"", 18446744073709551615ULL, nullptr},
        {zobase::T_ULONGLONGHEX, "\"-5\"", 0, "\"-5\" does not fit a T_ULONGLONGHEX"},
        {zobase::T_STRING, "\" 42abc\"", std::string(" 42abc"), nullptr},
        {zobase::T_STRING, "5", std::string("5"), nullptr},
    };
    for (const auto& c : cases) {
        // The JSON text goes in unquoted, so a row for a string value carries its own quotation
        // marks.
        const korvanekit::JsonDocument document("v.json", std::string("{\"v\": ") + c.json + "}");
        const std::string where = std::string(zobase::getTypeAsString(c.type)) + " " + c.json;
        try {
            const Variant value = korvanekit::readTypedValue(document.root().child("v"), c.type, "v");
            // Reached when the value was accepted, which is right just for rows without a refusal.
            EXPECT_EQ(c.refusal, nullptr) << where << " accepted";
            EXPECT_EQ(value.which(), c.expected.which()) << where;
            EXPECT_TRUE(value == c.expected) << where;
        } catch (const korvanekit::InputError& error) {
            // Must stop the test: the next line builds a string from c.refusal, which may not be
            // null.
            ASSERT_NE(c.refusal, nullptr) << where << ": " << error.what();
            const std::string expected = std::string("v.json: /v: ") + c.refusal;
            // Compares the beginning alone, so a row may leave out the range that follows in the
            // message.
            EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << where << ": " << error.what();
        }
    }
}

TEST(ScenarioLoaderTest, AcceptsAYearOfSecondCyclesAndBoundsOnlyVirtualTime) {
    const korvanekit::LoadedConfig config = defaultConfig();
    // Loads a scenario whose length is given under either key. Its one event, at 31535999 s, falls
    // in the last second of a 365-day year (365 × 86400 = 31536000), so it lies within the run in
    // each of the calls below.
    auto load = [&config](const std::string& lengthKey, const std::string& length, const char* period) {
        return korvanesim::loadScenario(
            korvanekit::JsonDocument("s.json", std::string("{\"period\": ") + period + ", \"" + lengthKey +
                                       "\": " + length +
                                       ", \"record\": [\"room1.t.out\"], \"events\": [{\"at\": 31535999, "
                                       "\"set\": \"sensor.room1.t\", \"value\": 210}]}"),
            config);
    };
    EXPECT_EQ(load("cycles", "31536000", "1").cycles, 31536000);
    // With a period of 1 s, a duration in seconds and a count of cycles are the same number.
    EXPECT_EQ(load("duration", "31536000", "1").cycles, 31536000);
    // 10^9 s of virtual time in 1 ms cycles is the longest run.
    EXPECT_EQ(load("cycles", "1000000000000", "0.001").cycles, 1000000000000LL);
    // One cycle of 1 ms more than the longest run. The complaint names the top level, since the
    // length follows from two keys together.
    EXPECT_EQ(failureOf([&] { load("cycles", "1000000000001", "0.001"); }),
              "s.json: (top level): the run would last more than 1000000000 s of virtual time");
}

TEST(ScenarioLoaderTest, RefusesAPeriodThatRoundsToNoTime) {
    const korvanekit::LoadedConfig config = defaultConfig();
    // Both ways to give the length are tried, because a duration needs the period to become a
    // count of cycles and the refusal has to be the same.
    for (const char* length : {"\"cycles\": 3", "\"duration\": 1"}) {
        // Even 5e-10 s is 0.0000005 ms, far below half a millisecond. The text also appears in the
        // expected message, so a new value must be spelled the way the message prints it.
        for (const char* period : {"1e-10", "5e-10", "2e-10"}) {
            const std::string text =
                std::string("{\"period\": ") + period + ", " + length + ", \"record\": [\"room1.t.out\"]}";
            EXPECT_EQ(failureOf([&] { korvanesim::loadScenario(korvanekit::JsonDocument("s.json", text), config); }),
                      std::string("s.json: /period: times are counted in whole milliseconds; ") + period +
                          " s rounds to 0 ms, give at least 0.001 s")
                << text;
        }
    }
}

// The replay opens the recording again: one replaced, grown or written to
// since the loader read it through is refused, never replayed as it is now.
TEST(ScenarioLoaderTest, ARecordingChangedAfterTheLoadIsRefusedAtTheReplaysOpen) {
    const korvanekit::LoadedConfig config = defaultConfig();
    const std::string folder = ::testing::TempDir() + "changed-recording";
    ::mkdir(folder.c_str(), 0700);
    const std::string recording = folder + "/room.csv";
    // A heading of 10 bytes and three rows of 5 make 25 bytes, the size quoted in the first case;
    // the appended row brings it to 30.
    const std::string rows = "time,room\n0,20\n1,21\n2,22\n";
    const struct {
        const char* what;
        std::function<void()> edit;
        std::string change;
    } cases[] = {
        {"a row appended", [&] { std::ofstream(recording, std::ios::app) << "3,23\n"; },
         "its size went from 25 to 30 bytes"},
        {"replaced by a file of the same size",
         [&] {
             // The stream is a temporary, so the file is written out and closed before the rename.
             // It has the same 25 bytes as the recording, which leaves the size no part in
             // noticing the change.
             std::ofstream(folder + "/other.csv") << "time,room\n0,20\n1,21\n2,99\n";
             std::rename((folder + "/other.csv").c_str(), recording.c_str());
         },
         "another file has taken its name"},
        {"written in place",
         [&] {
             // Offset 22 is the "22" of the last row: 10 bytes of heading, two rows of 5 and "2,".
             // Opening for reading and writing does not truncate, so the file and its size stay
             // the same.
             std::fstream(recording, std::ios::in | std::ios::out).seekp(22) << "99";
             // Leaves the access time alone and sets the modification time to a fixed value. The
             // write could otherwise fall within the same tick of the file system's clock as the
             // creation, and the times would show no change.
             const struct timespec later[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, recording.c_str(), later, 0);
         },
         "it was written to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the original rows back, since the case before has changed the file, and comes
        // before the load so that the loader reads the unchanged text.
        std::ofstream(recording, std::ios::trunc) << rows;
        // The document's name is just a label here, as no s.json is written, but its folder
        // counts: the relative "room.csv" is looked up beside it.
        const korvanesim::Scenario scenario = korvanesim::loadScenario(
            korvanekit::JsonDocument(folder + "/s.json", R"({"period": 1, "record": ["room1.t.out"],
                "trend": {"file": "room.csv", "points": {"room": {"variable": "sensor.room1.t"}}}})"),
            config);
        // The scenario gives no length of its own; the rows at 0, 1 and 2 s make three cycles of 1
        // s.
        EXPECT_EQ(scenario.cycles, 3);
        // Opening must work before the edit, so that the refusal after it can only come from the
        // change.
        EXPECT_EQ(failureOf([&] { scenario.trend->open(); }), "(accepted)");
        c.edit();
        EXPECT_EQ(failureOf([&] { scenario.trend->open(); }),
                  recording + ": the recording changed after it was read at load (" + c.change +
                      "); replay a copy that stays as it is");
    }
    // The folder has to be empty for rmdir. other.csv took the recording's name in the second
    // case, so this one file is all there is to remove.
    std::remove(recording.c_str());
    ::rmdir(folder.c_str());
}

} // namespace
