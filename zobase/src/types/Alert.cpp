/*
 * Converts alerts to and from a flat JSON object with five keys. The parsing constructor starts
 * from the default values, fills the fields one by one and demands every key; toString writes the
 * same keys, and the stream operators are built on these two. Both directions share the path
 * constants, so a renamed key changes reading and writing together. Parsing failures leave as
 * TypeMarshallingException with the input text in the message.
 */
#include "zobase/src/types/Alert.h"

#include <istream>
#include <ostream>
#include <sstream>

// The JSON reader still names the bind placeholders unqualified.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/optional.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "zobase/src/LocatedThrow.h"

namespace zobase {
namespace types {

namespace {

const char* const NOTIFICATION_METHOD_PATH = "nm";
const char* const RECIPIENT_PATH = "rcp";
const char* const TEXT_PATH = "txt";
const char* const UUID_PATH = "uuid";
const char* const PRIORITY_PATH = "prio";

} // namespace

Alert::Alert() : notificationMethod(NM_UNKNOWN), priority(0xFFFFFFFFu) {}

Alert::Alert(NotificationMethod method, const std::string& recipient, const std::string& text,
             const std::string& uuid, unsigned int priority)
    : notificationMethod(method), recipient(recipient), text(text), uuid(uuid), priority(priority) {}

// Delegating first gives each field a defined value before parsing starts.
Alert::Alert(const std::string& json) : Alert() {
    // The missing-item throws stay in this body so that their location names
    // this constructor.
    try {
        boost::property_tree::ptree tree;
        std::istringstream input(json);
        boost::property_tree::read_json(input, tree);

        const boost::optional<std::string> method = tree.get_optional<std::string>(NOTIFICATION_METHOD_PATH);
        if (!method) {
            ZOBASE_THROW(TypeMarshallingException, std::string("unable to find mandatory item: ") +
                                                       NOTIFICATION_METHOD_PATH +
                                                       " in string describing Alert variable: " + json);
        }
        std::istringstream methodStream(*method);
        methodStream >> notificationMethod;

        // The two arrays are matched by index, so a new text field must be added at the same place
        // in both, and the loop bound raised.
        std::string* const textMembers[] = {&recipient, &text, &uuid};
        const char* const textPaths[] = {RECIPIENT_PATH, TEXT_PATH, UUID_PATH};
        for (std::size_t i = 0; i < 3; ++i) {
            const boost::optional<std::string> value = tree.get_optional<std::string>(textPaths[i]);
            if (!value) {
                ZOBASE_THROW(TypeMarshallingException, std::string("unable to find mandatory item: ") +
                                                           textPaths[i] +
                                                           " in string describing Alert variable: " + json);
            }
            *textMembers[i] = *value;
        }

        // get_optional is also empty when the text does not convert, so a "prio" of "abc" is
        // reported as a missing item too.
        const boost::optional<unsigned int> prio = tree.get_optional<unsigned int>(PRIORITY_PATH);
        if (!prio) {
            ZOBASE_THROW(TypeMarshallingException, std::string("unable to find mandatory item: ") +
                                                       PRIORITY_PATH +
                                                       " in string describing Alert variable: " + json);
        }
        priority = *prio;
    } catch (const zobase::Exception&) {
        // This handler must stay first: a later one would wrap the missing-item exceptions again
        // and bury their message and location.
        throw;
    } catch (const std::exception& error) {
        // Malformed JSON arrives here, as read_json reports it by a standard exception.
        ZOBASE_THROW(TypeMarshallingException, "Can not create Alert variable from string: " + json +
                                                   ". Caught exception: " + error.what());
    } catch (...) {
        ZOBASE_THROW(TypeMarshallingException,
                     "Can not create Alert variable from string: " + json + ". Caught unknown exception");
    }
}

bool Alert::operator==(const Alert& other) const {
    return notificationMethod == other.notificationMethod && recipient == other.recipient &&
           text == other.text && uuid == other.uuid && priority == other.priority;
}

std::string Alert::toString() const {
    std::ostringstream methodName;
    methodName << notificationMethod;

    boost::property_tree::ptree tree;
    tree.put(NOTIFICATION_METHOD_PATH, methodName.str());
    tree.put(RECIPIENT_PATH, recipient);
    tree.put(TEXT_PATH, text);
    tree.put(UUID_PATH, uuid);
    // The property tree stores text and write_json quotes it, so priority 5 is written as
    // "prio":"5"; reading converts it back to a number.
    tree.put(PRIORITY_PATH, priority);

    std::ostringstream output;
    boost::property_tree::write_json(output, tree, false);

    const std::string written = output.str();
    // The compact form still ends in a line break, which is cut off here. Line breaks inside a
    // field are escaped by the writer and so are not touched.
    const std::string::size_type last = written.find_last_not_of("\r\n");
    if (last == std::string::npos) {
        return std::string();
    }
    const std::string::size_type first = written.find_first_not_of("\r\n");
    return written.substr(first, last - first + 1);
}

} // namespace types
} // namespace zobase

std::ostream& operator<<(std::ostream& stream, const zobase::types::Alert& alert) {
    stream << alert.toString();
    return stream;
}

std::istream& operator>>(std::istream& stream, zobase::types::Alert& alert) {
    std::string word;
    stream >> word;
    // The new Alert is complete before the assignment, so a parsing exception leaves the target as
    // it was.
    alert = zobase::types::Alert(word);
    return stream;
}
