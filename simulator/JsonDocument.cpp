/*
 * Parses JSON text, refusing duplicate keys, and offers checked, typed reading of the result with
 * errors that name the file and the place. While parsing, the document passes the parser's events
 * to a guard that tracks the open containers, and syntax errors are turned into line and column.
 * Afterwards a node pairs a value with its JSON pointer; child() and element() extend the pointer
 * on the way down, so a failed check at any depth can say where it happened. The type checks end
 * in fail(), which throws InputError.
 */
#include "simulator/JsonDocument.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include "simulator/InputError.h"

namespace korvanesim {

using nlohmann::json;

// Turns a byte offset into "line:column", both counted from 1 and the column in bytes. For
// "ab\ncd" and offset 4, the newline at 2 moves lineStart to 3, which gives "2:2". An offset past
// the end is taken as the end.
std::string lineColumnOf(const std::string& text, std::size_t offset) {
    if (offset > text.size()) {
        offset = text.size();
    }
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

// Adds one step to a JSON pointer. A slash or tilde in the key is escaped so that it cannot pass
// for a separator: key a/b under /x gives /x/a~1b. Going character by character keeps the tildes
// of the escapes from being escaped again.
std::string appendPointer(const std::string& pointer, const std::string& token) {
    std::string out = pointer + "/";
    for (char c : token) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Follows the parser's events to know the pointer of the element being read,
// so that a key given twice in one object (which nlohmann would silently
// collapse to the last one) can be refused with its place.
class DuplicateKeyGuard {
public:
    explicit DuplicateKeyGuard(const std::string& fileName) : file(fileName) {}

    // Keeps one frame per open container, the innermost last. beginValue() must run before the
    // push, because the new container counts as an element of its parent and not of itself.
    // Returning true tells the parser to keep the element.
    bool operator()(int, json::parse_event_t event, json&) {
        switch (event) {
        case json::parse_event_t::object_start:
            beginValue();
            frames.push_back(Frame{false, 0, {}, ""});
            break;
        case json::parse_event_t::array_start:
            beginValue();
            frames.push_back(Frame{true, 0, {}, ""});
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            if (!frames.empty()) {
                frames.pop_back();
            }
            break;
        case json::parse_event_t::key:
            break;  // handled in key() below: the callback's value is the key itself
        case json::parse_event_t::value:
            beginValue();
            break;
        }
        return true;
    }

    void key(const std::string& name) {
        // A key can only occur inside an object, whose start has already pushed a frame, so back()
        // exists. pointer() gives the place of that object, and the key is appended for the
        // message.
        Frame& frame = frames.back();
        if (!frame.seen.insert(name).second) {
            throw InputError(file + ": " + appendPointer(pointer(), name) + ": the key \"" + name +
                             "\" is given twice in this object");
        }
        frame.currentKey = name;
    }

private:
    struct Frame {
        bool isArray;
        std::size_t count;
        std::set<std::string> seen;
        std::string currentKey;
    };

    // Counts elements of arrays only; in an object the place is known from currentKey instead. The
    // top-level value has no frame around it and is not counted.
    void beginValue() {
        if (!frames.empty() && frames.back().isArray) {
            ++frames.back().count;
        }
    }

    // Builds the path to the innermost container from the frames around it; the last frame is left
    // out since its own key or index is not part of that path. With an object at key "x", an array
    // whose second element has begun and that element's own object on the stack, the result is
    // /x/1.
    std::string pointer() const {
        std::string out;
        for (const Frame& frame : frames) {
            if (&frame == &frames.back()) {
                break;
            }
            // count was raised when the element began, so the current index is count - 1.
            out = frame.isArray ? out + "/" + std::to_string(frame.count - 1)
                                : appendPointer(out, frame.currentKey);
        }
        return out;
    }

    const std::string& file;
    std::vector<Frame> frames;
};

// Drops nlohmann's "[json.exception...] parse error at line L, column C: "
// preamble; the caller states the place itself.
std::string parseErrorText(const json::parse_error& error) {
    std::string text = error.what();
    std::size_t column = text.find("column ");
    if (column != std::string::npos) {
        std::size_t colon = text.find(": ", column);
        if (colon != std::string::npos) {
            return text.substr(colon + 2);
        }
    }
    // Without a column in the message only the bracketed tag is cut off; without a tag the text is
    // returned whole.
    std::size_t bracket = text.find("] ");
    return bracket == std::string::npos ? text : text.substr(bracket + 2);
}

} // namespace

JsonDocument::JsonDocument(std::string displayName, const std::string& text)
    : name(std::move(displayName)) {
    // The guard keeps a reference to the file name, so it gets the member; displayName has already
    // been moved from.
    DuplicateKeyGuard guard(name);
    try {
        document = json::parse(text, [&guard](int depth, json::parse_event_t event, json& parsed) {
            if (event == json::parse_event_t::key) {
                guard.key(parsed.get<std::string>());
                return true;
            }
            return guard(depth, event, parsed);
        });
    } catch (const json::parse_error& error) {
        // byte is 1-based and names the last character read.
        std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;
        throw InputError(name + ":" + lineColumnOf(text, offset) + ": malformed JSON: " +
                         parseErrorText(error));
    } catch (const json::out_of_range& error) {
        // A number too large for a double ("1E400") carries no position; its
        // text in the message is found in the file instead.
        std::string message = error.what();
        std::size_t bracket = message.find("] ");
        message = bracket == std::string::npos ? message : message.substr(bracket + 2);
        std::string place;
        // The number stands between the first pair of single quotes in the message. If there is no
        // such pair, or its text is not found in the file, place stays empty and the error names
        // the file alone.
        std::size_t open = message.find('\'');
        std::size_t close = open == std::string::npos ? open : message.find('\'', open + 1);
        if (close != std::string::npos) {
            std::size_t at = text.find(message.substr(open + 1, close - open - 1));
            if (at != std::string::npos) {
                place = ":" + lineColumnOf(text, at);
            }
        }
        throw InputError(name + place + ": malformed JSON: " + message);
    }
}

JsonDocument JsonDocument::fromFile(const std::string& path) {
    // Binary mode keeps the bytes as they are, so that offsets reported by the parser fit the
    // file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(path + ": cannot open the file: " + std::strerror(errno));
    }
    // A directory opens but reads as empty, which would pass for malformed JSON.
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw InputError(path + ": cannot read the file: " + std::strerror(EISDIR));
    }
    std::ostringstream content;
    // An empty file sets the fail bit on content, not on in, so it goes on to the parser and is
    // reported as malformed JSON.
    content << in.rdbuf();
    if (in.bad()) {
        throw InputError(path + ": cannot read the file: " + std::strerror(errno));
    }
    return JsonDocument(path, content.str());
}

JsonNode::JsonNode(const std::string& fileName, const json& node, std::string where)
    : file(fileName), value(node), pointer(std::move(where)) {}

void JsonNode::fail(const std::string& message) const {
    throw InputError(file + ": " + (pointer.empty() ? std::string("(top level)") : pointer) + ": " +
                     message);
}

void JsonNode::wrongType(const char* expected) const {
    fail(std::string("expected ") + expected + ", found " +
         (value.is_number() ? "a number"
          : value.is_string() ? "a string"
          : value.is_boolean() ? "a boolean"
          : value.is_array() ? "an array"
          : value.is_object() ? "an object"
          : "null"));
}

void JsonNode::expectObject() const {
    if (!value.is_object()) {
        wrongType("an object");
    }
}

void JsonNode::expectObject(std::initializer_list<const char*> allowedKeys) const {
    expectObject();
    for (auto it = value.begin(); it != value.end(); ++it) {
        bool known = false;
        for (const char* allowed : allowedKeys) {
            if (it.key() == allowed) {
                known = true;
                break;
            }
        }
        if (!known) {
            std::string list;
            for (const char* allowed : allowedKeys) {
                list += list.empty() ? "" : ", ";
                list += allowed;
            }
            // A node is made for the offending value so that the error points at the unknown key
            // and not at the object around it.
            JsonNode(file, it.value(), appendPointer(pointer, it.key()))
                .fail("unknown key \"" + it.key() + "\" (allowed here: " + list + ")");
        }
    }
}

void JsonNode::expectArray() const {
    if (!value.is_array()) {
        wrongType("an array");
    }
}

// False for anything but an object, without an error. A key whose value is null counts as present,
// so the optional readers then report a wrong type and do not use the fallback.
bool JsonNode::has(const std::string& key) const {
    return value.is_object() && value.contains(key);
}

JsonNode JsonNode::child(const std::string& key) const {
    expectObject();
    auto it = value.find(key);
    if (it == value.end()) {
        fail("missing required key \"" + key + "\"");
    }
    return JsonNode(file, *it, appendPointer(pointer, key));
}

// An index past the end makes at() throw nlohmann's own out_of_range, not InputError, so callers
// have to stay below size().
JsonNode JsonNode::element(std::size_t index) const {
    expectArray();
    return JsonNode(file, value.at(index), pointer + "/" + std::to_string(index));
}

// Counts elements of an array or members of an object; nlohmann gives 0 for null and 1 for other
// scalars, so check the type first where that matters.
std::size_t JsonNode::size() const {
    return value.size();
}

// The default nlohmann object is a sorted map, so the keys come in sorted order and not as written
// in the file.
std::vector<std::string> JsonNode::keys() const {
    expectObject();
    std::vector<std::string> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        out.push_back(it.key());
    }
    return out;
}

std::string JsonNode::asString() const {
    if (!value.is_string()) {
        wrongType("a string");
    }
    return value.get<std::string>();
}

bool JsonNode::asBool() const {
    if (!value.is_boolean()) {
        wrongType("true or false");
    }
    return value.get<bool>();
}

long long JsonNode::asInteger() const {
    // The parser stores non-negative integers as unsigned, so they are checked against the signed
    // range before the cast: 9223372036854775807 passes and 9223372036854775808 is refused.
    // Negative ones take the path below, and 1.0 is refused as a floating-point number.
    if (value.is_number_unsigned()) {
        if (value.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
            fail("the number is too large");
        }
        return static_cast<long long>(value.get<unsigned long long>());
    }
    if (!value.is_number_integer()) {
        wrongType("an integer");
    }
    return value.get<long long>();
}

// Integers are accepted as well and converted; beyond 2^53 a double may round them.
double JsonNode::asNumber() const {
    if (!value.is_number()) {
        wrongType("a number");
    }
    return value.get<double>();
}

std::string JsonNode::asText() const {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // Unsigned comes first so that values above LLONG_MAX keep their digits; 1.5 matches neither
    // branch and is refused.
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<unsigned long long>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<long long>());
    }
    // Throws through fail(), so control does not reach the end without a value.
    wrongType("a string or an integer");
}

std::string JsonNode::optionalString(const std::string& key, const std::string& fallback) const {
    return has(key) ? child(key).asString() : fallback;
}

bool JsonNode::optionalBool(const std::string& key, bool fallback) const {
    return has(key) ? child(key).asBool() : fallback;
}

} // namespace korvanesim
