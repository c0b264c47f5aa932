#ifndef KORVANE_KIT_JSON_DOCUMENT_H
#define KORVANE_KIT_JSON_DOCUMENT_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvanekit {

// Appends one reference token to a JSON pointer, escaping '~' and '/'.
std::string appendPointer(const std::string& pointer, const std::string& token);

// One element of a parsed JSON file together with where it stands (its JSON
// pointer), so every complaint about it can say file, place and problem.
class JsonNode {
public:
    JsonNode(const std::string& fileName, const nlohmann::json& value, std::string pointer);

    const std::string& path() const { return pointer; }
    const nlohmann::json& raw() const { return value; }
    // Throws InputError "<file>: <path>: <message>".
    [[noreturn]] void fail(const std::string& message) const;

    // Requires an object whose keys are all among the allowed ones.
    void expectObject(std::initializer_list<const char*> allowedKeys) const;
    // The same, giving in the one pass over the keys the value under each
    // allowed key: found[i] for allowedKeys[i], null when absent.
    void expectObject(std::initializer_list<const char*> allowedKeys, const nlohmann::json** found) const;
    void expectObject() const;
    void expectArray() const;

    bool has(const std::string& key) const;
    JsonNode child(const std::string& key) const; // absent key: missing-key error
    JsonNode element(std::size_t index) const;
    std::size_t size() const;
    // Keys of an object in file order is not kept by nlohmann; these come sorted.
    std::vector<std::string> keys() const;
    // Each key of an object with its node, in the order of keys(), with one lookup.
    template <typename Visit> void eachMember(Visit visit) const {
        expectObject();
        for (auto it = value.begin(); it != value.end(); ++it) {
            visit(it.key(), JsonNode(file, it.value(), appendPointer(pointer, it.key())));
        }
    }

    std::string asString() const;
    bool asBool() const;
    long long asInteger() const;
    double asNumber() const;
    // A string, or an integer written as decimal text: for values given "as texts".
    std::string asText() const;

    // The string under key, refused as child(key).asString() refuses.
    std::string requiredString(const std::string& key) const;
    std::string optionalString(const std::string& key, const std::string& fallback) const;
    bool optionalBool(const std::string& key, bool fallback) const;

private:
    [[noreturn]] void wrongType(const char* expected) const;

    const std::string& file;
    const nlohmann::json& value;
    std::string pointer;
};

// Takes the elements of chosen top-level arrays one at a time, in file order,
// so a fleet's file is read without ever holding all of it as parsed values.
// The file is parsed on a thread of its own meanwhile, a few dozen elements
// ahead of the reader.
class JsonElementReader {
public:
    virtual ~JsonElementReader() = default;
    // Whether the elements of the top level's array under key come here
    // instead of staying in the document, whose array then stays empty.
    // Called on the parsing thread.
    virtual bool reads(const std::string& key) const = 0;
    // The element at /key/index, on the thread that builds the document.
    // What it throws ends the parse; a fault the parser met after the
    // elements read so far is thrown once they are read.
    virtual void element(const std::string& key, std::size_t index, const nlohmann::json& value) = 0;
};

// A JSON file read whole; malformed text and duplicate keys are refused with
// line:column or the element's path.
class JsonDocument {
public:
    // displayName is what messages call the file; text is its content.
    JsonDocument(std::string displayName, const std::string& text, JsonElementReader* reader = nullptr);

    // Large enough for a configuration of 100,000 instances.
    static constexpr std::size_t MAX_FILE_BYTES = 512u << 20;
    // Refuses a file larger than maxBytes (reading no more than that) and,
    // unless pipes are allowed (a single run's --scenario <(...)), anything
    // but a regular file.
    enum Source { ANY_FILE, REGULAR_FILE_ONLY };
    static JsonDocument fromFile(const std::string& path, Source source = ANY_FILE,
                                 std::size_t maxBytes = MAX_FILE_BYTES);
    // The same file's text, refused in the same ways, for a caller that parses it itself.
    static std::string readFile(const std::string& path, Source source = ANY_FILE,
                                std::size_t maxBytes = MAX_FILE_BYTES);

    // The nodes refer into this document, so a temporary one has no root.
    JsonNode root() const& { return JsonNode(name, document, ""); }
    JsonNode root() const&& = delete;
    const std::string& fileName() const { return name; }

    // The elements of the top level's "events" array are kept packed, not in
    // the document, whose "events" stays an empty array; event() unpacks one.
    std::size_t eventCount() const { return eventEnds.size(); }
    nlohmann::json event(std::size_t index) const;

private:
    std::string name;
    nlohmann::json document;
    std::string eventBytes;
    std::vector<std::size_t> eventEnds; // where each event's bytes end
};

// "line:column" (both from 1) of a byte offset into text.
std::string lineColumnOf(const std::string& text, std::size_t offset);

} // namespace korvanekit

#endif
