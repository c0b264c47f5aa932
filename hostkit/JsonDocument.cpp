#include "hostkit/JsonDocument.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "hostkit/InputError.h"

namespace korvanekit {

using nlohmann::json;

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

std::string appendPointer(const std::string& pointer, const std::string& token) {
    std::string out;
    out.reserve(pointer.size() + 1 + token.size());
    out += pointer;
    out += '/';
    // Every node read makes its pointer, and few keys need escaping.
    if (std::none_of(token.begin(), token.end(), [](char c) { return c == '~' || c == '/'; })) {
        return out.append(token);
    }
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

// Drops nlohmann's "[json.exception...] parse error at line L, column C: "
// preamble; the caller states the place itself.
std::string parseErrorText(const std::string& text) {
    std::size_t column = text.find("column ");
    if (column != std::string::npos) {
        std::size_t colon = text.find(": ", column);
        if (colon != std::string::npos) {
            return text.substr(colon + 2);
        }
    }
    std::size_t bracket = text.find("] ");
    return bracket == std::string::npos ? text : text.substr(bracket + 2);
}

// The elements a reader takes, on their way from the thread that parses to the
// one that reads them, in batches so that the two rarely wait on each other.
// The values are destroyed back on the parsing thread, which allocated them.
class ElementQueue {
public:
    struct Element {
        std::string key;
        std::size_t index;
        json value;
    };
    typedef std::vector<Element> Batch;
    static constexpr std::size_t BATCH_ELEMENTS = 32;
    static constexpr std::size_t BATCHES_AHEAD = 8;
    // Thrown on the parsing thread once the reader stopped.
    struct Stopped {};

    // Parsing side: waits while the reader is that far behind.
    void push(Batch& batch) {
        std::deque<Batch> read;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return stopped || ready.size() < BATCHES_AHEAD; });
            if (stopped) {
                throw Stopped();
            }
            ready.push_back(std::move(batch));
            read.swap(spent);
        }
        changed.notify_all();
        batch.clear();
    }
    // Parsing side, at its end: thrown is what ended it, null when it went through.
    void finish(std::exception_ptr thrown) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            failure = thrown;
        }
        changed.notify_all();
    }
    // Reading side: the next batch, handing back the last; false once all are read.
    bool pop(Batch& batch) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!batch.empty()) {
            spent.push_back(std::move(batch));
            batch.clear();
        }
        changed.wait(lock, [this] { return finished || !ready.empty(); });
        if (ready.empty()) {
            return false;
        }
        batch = std::move(ready.front());
        ready.pop_front();
        lock.unlock();
        changed.notify_all();
        return true;
    }
    // Reading side, when what it read failed.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        changed.notify_all();
    }
    std::exception_ptr thrown() const { return failure; } // once the parsing thread ended

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> ready;
    std::deque<Batch> spent;
    bool finished = false;
    bool stopped = false;
    std::exception_ptr failure;
};

// Builds the document from the parser's events, refusing a key given twice in
// one object (which nlohmann would silently collapse to the last one) with its
// place. nlohmann's own callback parser rescans the parent container at the
// end of every object, which made long arrays quadratic; this stays linear.
class DocumentBuilder : public json::json_sax_t {
public:
    DocumentBuilder(const std::string& fileName, const std::string& fileText, json& target,
                    std::string& eventBytes, std::vector<std::size_t>& eventEnds, JsonElementReader* reader,
                    ElementQueue* toReader)
        : file(fileName), text(fileText), root(target), bytes(eventBytes), ends(eventEnds), elements(reader),
          queue(toReader) {}

    // Hands over what is left of the last batch.
    void flush() {
        if (queue != nullptr && !batch.empty()) {
            queue->push(batch);
        }
    }

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t) override {
        frames.push_back(Frame{place(json::object()), {}, nullptr, STAYS, 0});
        return true;
    }
    bool key(string_t& name) override {
        Frame& frame = frames.back();
        // The object holds every key read so far.
        auto placed = frame.value->get_ref<json::object_t&>().emplace(name, nullptr);
        if (!placed.second) {
            throw InputError(file + ": " + appendPointer(pointer(), name) + ": the key \"" + name +
                             "\" is given twice in this object");
        }
        frame.slot = &placed.first->second;
        frame.key = std::move(name);
        return true;
    }
    bool end_object() override {
        frames.pop_back();
        compactElement();
        return true;
    }
    bool start_array(std::size_t) override {
        bool topLevel = frames.size() == 1 && frames[0].value->is_object();
        Leaving leaving = !topLevel                                          ? STAYS
                          : elements != nullptr && elements->reads(frames[0].key) ? TO_READER
                          : frames[0].key == "events"                         ? PACKED
                                                                              : STAYS;
        frames.push_back(Frame{place(json::array()), {}, nullptr, leaving, 0});
        return true;
    }
    bool end_array() override {
        frames.pop_back();
        compactElement();
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override {
        // position counts the characters read, the last of them the one refused;
        // a number too large for a double is placed at its first digit instead.
        std::size_t offset = position == 0 ? 0 : position - 1;
        if (error.id == 406 && offset + 1 >= token.size()) {
            offset = offset + 1 - token.size();
        }
        throw InputError(file + ":" + lineColumnOf(text, offset) +
                         ": malformed JSON: " + parseErrorText(error.what()));
    }

private:
    // Where a finished element of an array goes.
    enum Leaving {
        STAYS,
        PACKED, // the top level's "events", to the packed store
        TO_READER, // an array the element reader reads
    };
    struct Frame {
        json* value;
        std::string key; // the key being read
        json* slot; // where that key's value goes
        Leaving leaving;
        std::size_t packed; // elements that already left
    };

    // A million events as parsed values held about 400 B each; packed they
    // take a tenth of that until the loader reads them one by one.
    void compactElement() {
        if (frames.empty() || frames.back().leaving == STAYS || frames.back().value->empty()) {
            return;
        }
        Frame& array = frames.back();
        if (array.leaving == PACKED) {
            json::to_cbor(array.value->back(), nlohmann::detail::output_adapter<char>(bytes));
            ends.push_back(bytes.size());
        } else if (queue == nullptr) {
            elements->element(frames[0].key, array.packed, array.value->back());
        } else {
            batch.push_back(ElementQueue::Element{frames[0].key, array.packed, std::move(array.value->back())});
            if (batch.size() == ElementQueue::BATCH_ELEMENTS) {
                queue->push(batch);
            }
        }
        array.value->erase(array.value->size() - 1);
        ++array.packed;
    }

    // Puts a new value where the parser stands and returns it.
    json* place(json&& value) {
        if (frames.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& parent = frames.back();
        if (parent.value->is_array()) {
            parent.value->push_back(std::move(value));
            return &parent.value->back();
        }
        *parent.slot = std::move(value);
        return parent.slot;
    }

    template <typename Value> bool add(Value&& value) {
        place(json(std::forward<Value>(value)));
        compactElement();
        return true;
    }

    // The pointer of the object being read.
    std::string pointer() const {
        std::string out;
        for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
            const Frame& frame = frames[i];
            out = frame.value->is_array() ? out + "/" + std::to_string(frame.packed + frame.value->size() - 1)
                                          : appendPointer(out, frame.key);
        }
        return out;
    }

    const std::string& file;
    const std::string& text;
    json& root;
    std::string& bytes;
    std::vector<std::size_t>& ends;
    JsonElementReader* elements;
    ElementQueue* queue; // null: the reader is called here, as each element ends
    ElementQueue::Batch batch;
    std::vector<Frame> frames;
};

} // namespace

JsonDocument::JsonDocument(std::string displayName, const std::string& text, JsonElementReader* reader)
    : name(std::move(displayName)) {
    // nlohmann takes a NUL byte for the end of the input, so whatever follows
    // one would pass unread; JSON text holds none anywhere.
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        throw InputError(name + ":" + lineColumnOf(text, nul) +
                         ": malformed JSON: a NUL byte, which JSON text cannot contain");
    }
    if (reader == nullptr) {
        DocumentBuilder builder(name, text, document, eventBytes, eventEnds, nullptr, nullptr);
        json::sax_parse(text, &builder);
    } else {
        // The parsing and the reader's work on the elements overlap: one
        // thread parses while this one reads what it finished, in file order.
        ElementQueue queue;
        std::thread parsing([&] {
            DocumentBuilder builder(name, text, document, eventBytes, eventEnds, reader, &queue);
            try {
                json::sax_parse(text, &builder);
                builder.flush();
                queue.finish(nullptr);
            } catch (const ElementQueue::Stopped&) {
                queue.finish(nullptr); // the reader throws its own
            } catch (...) {
                // The elements that ended before the fault are read first.
                const std::exception_ptr thrown = std::current_exception();
                try {
                    builder.flush();
                } catch (const ElementQueue::Stopped&) {
                }
                queue.finish(thrown);
            }
        });
        try {
            ElementQueue::Batch batch;
            while (queue.pop(batch)) {
                for (const ElementQueue::Element& element : batch) {
                    reader->element(element.key, element.index, element.value);
                }
            }
        } catch (...) {
            queue.stop();
            parsing.join();
            throw;
        }
        parsing.join();
        if (queue.thrown()) {
            std::rethrow_exception(queue.thrown());
        }
    }
    eventBytes.shrink_to_fit();
    eventEnds.shrink_to_fit();
}

json JsonDocument::event(std::size_t index) const {
    std::size_t begin = index == 0 ? 0 : eventEnds[index - 1];
    return json::from_cbor(eventBytes.begin() + static_cast<std::ptrdiff_t>(begin),
                           eventBytes.begin() + static_cast<std::ptrdiff_t>(eventEnds[index]));
}

JsonDocument JsonDocument::fromFile(const std::string& path, Source source, std::size_t maxBytes) {
    return JsonDocument(path, readFile(path, source, maxBytes));
}

std::string JsonDocument::readFile(const std::string& path, Source source, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(path + ": cannot open the file: " + std::strerror(errno));
    }
    // A directory opens but reads as empty, which would pass for malformed JSON.
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw InputError(path + ": cannot read the file: " + std::strerror(EISDIR));
    }
    if (source == REGULAR_FILE_ONLY && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw InputError(path + ": not a regular file");
    }
    // Read in pieces so that a source without end (a FIFO) stops at the limit,
    // into one string of the file's size where that is known: growing by
    // doubling would hold up to twice the text.
    std::string content;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= MAX_FILE_BYTES) {
        content.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    bool begun = false; // the first byte other than white space was seen, and may start a value
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const std::size_t from = content.size();
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        // A byte that no JSON text holds ends the reading there: the parser
        // names it, and a device without end (/dev/zero) is not read on.
        if (content.find('\0', from) != std::string::npos) {
            break;
        }
        if (!begun) {
            const bool bom = from == 0 && content.compare(0, 3, "\xEF\xBB\xBF") == 0; // the parser skips it
            const std::size_t first = content.find_first_not_of(" \t\r\n", bom ? 3 : from);
            if (first != std::string::npos) {
                if (std::strchr("{[\"-0123456789tfn", content[first]) == nullptr) {
                    break;
                }
                begun = true;
            }
        }
        if (content.size() > maxBytes) {
            throw InputError(path + ": the file is larger than " + std::to_string(maxBytes >> 20) +
                             " MiB, the most korvane-sim reads");
        }
    }
    if (in.bad()) {
        throw InputError(path + ": cannot read the file: " + std::strerror(errno));
    }
    return content;
}

JsonNode::JsonNode(const std::string& fileName, const json& node, std::string where)
    : file(fileName), value(node), pointer(std::move(where)) {}

void JsonNode::fail(const std::string& message) const {
    throw InputError(file + ": " + (pointer.empty() ? std::string("(top level)") : pointer) + ": " + message);
}

void JsonNode::wrongType(const char* expected) const {
    fail(std::string("expected ") + expected + ", found " +
         (value.is_number()    ? "a number"
          : value.is_string()  ? "a string"
          : value.is_boolean() ? "a boolean"
          : value.is_array()   ? "an array"
          : value.is_object()  ? "an object"
                               : "null"));
}

void JsonNode::expectObject() const {
    if (!value.is_object()) {
        wrongType("an object");
    }
}

void JsonNode::expectObject(std::initializer_list<const char*> allowedKeys) const {
    expectObject(allowedKeys, nullptr);
}

void JsonNode::expectObject(std::initializer_list<const char*> allowedKeys, const json** found) const {
    expectObject();
    if (found != nullptr) {
        std::fill(found, found + allowedKeys.size(), nullptr);
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        bool known = false;
        std::size_t index = 0;
        // Most allowed keys differ from the key in their first byte; a
        // string's compare would measure each of them first, and a fleet
        // checks millions of keys.
        const char* const key = it.key().c_str();
        for (const char* allowed : allowedKeys) {
            if (key[0] == allowed[0] && std::strcmp(key, allowed) == 0 && it.key().size() == std::strlen(allowed)) {
                known = true;
                break;
            }
            ++index;
        }
        if (!known) {
            std::string list;
            for (const char* allowed : allowedKeys) {
                list += list.empty() ? "" : ", ";
                list += allowed;
            }
            JsonNode(file, it.value(), appendPointer(pointer, it.key()))
                .fail("unknown key \"" + it.key() + "\" (allowed here: " + list + ")");
        }
        if (found != nullptr) {
            found[index] = &it.value();
        }
    }
}

void JsonNode::expectArray() const {
    if (!value.is_array()) {
        wrongType("an array");
    }
}

bool JsonNode::has(const std::string& key) const { return value.is_object() && value.contains(key); }

JsonNode JsonNode::child(const std::string& key) const {
    expectObject();
    auto it = value.find(key);
    if (it == value.end()) {
        fail("missing required key \"" + key + "\"");
    }
    return JsonNode(file, *it, appendPointer(pointer, key));
}

JsonNode JsonNode::element(std::size_t index) const {
    expectArray();
    return JsonNode(file, value.at(index), pointer + "/" + std::to_string(index));
}

std::size_t JsonNode::size() const { return value.size(); }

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
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<unsigned long long>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<long long>());
    }
    wrongType("a string or an integer");
}

// A field of the right kind is read without making its pointer, which only a
// complaint needs.
std::string JsonNode::requiredString(const std::string& key) const {
    if (value.is_object()) {
        auto it = value.find(key);
        if (it != value.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return child(key).asString();
}

std::string JsonNode::optionalString(const std::string& key, const std::string& fallback) const {
    if (!value.is_object()) {
        return fallback;
    }
    auto it = value.find(key);
    if (it == value.end()) {
        return fallback;
    }
    return it->is_string() ? it->get<std::string>() : child(key).asString();
}

bool JsonNode::optionalBool(const std::string& key, bool fallback) const {
    if (!value.is_object()) {
        return fallback;
    }
    auto it = value.find(key);
    if (it == value.end()) {
        return fallback;
    }
    return it->is_boolean() ? it->get<bool>() : child(key).asBool();
}

} // namespace korvanekit
