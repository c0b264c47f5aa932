/*
 * Checks how an Alert is written as JSON, parsed back from it and compared. Text goes out through
 * toString and the stream operator, and comes in through the string constructor and stream
 * extraction, which takes a single blank-delimited word. The failure tests compare thrown texts
 * with ones put together by two helpers: one builds the message for a missing item, the other runs
 * Boost's JSON reader on the same text to get its error. The tests share no state.
 */
#include <sstream>
#include <string>

// The JSON reader still names the bind placeholders unqualified.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "tests/support/ThrownText.h"
#include "zobase/src/Exception.h"
#include "zobase/src/types/Alert.h"

namespace {

using zobase::TypeMarshallingException;
using zobase::types::Alert;

// The reader's own error text for text that is not JSON.
std::string readerError(const std::string& text) {
    try {
        // Asking the reader itself keeps its wording and positions out of the tests, so they hold
        // whatever text the installed Boost produces.
        boost::property_tree::ptree tree;
        std::istringstream input(text);
        boost::property_tree::read_json(input, tree);
    } catch (const std::exception& error) {
        return error.what();
    }
    // Text that parses would make the caller's expectation meaningless, so it is reported here.
    // ADD_FAILURE does not return, which is why it can stand in a function with a result.
    ADD_FAILURE() << "the reader accepted " << text;
    return std::string();
}

// An absent key and a value that cannot be read give the same message, so both kinds of case use
// this helper.
std::string missing(const std::string& key, const std::string& json) {
    return "unable to find mandatory item: " + key + " in string describing Alert variable: " + json;
}

TEST(Alert, DefaultAndFiveArgumentTextForms) {
    const Alert defaults;
    EXPECT_EQ(zobase::types::NM_UNKNOWN, defaults.notificationMethod);
    // The default priority is the largest 32-bit unsigned value. The text form puts the priority
    // in quotes like the other items.
    EXPECT_EQ(4294967295u, defaults.priority);
    EXPECT_EQ(R"({"nm":"NM_UNKNOWN","rcp":"","txt":"","uuid":"","prio":"4294967295"})", defaults.toString());
    EXPECT_EQ(R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"5"})",
              Alert(zobase::types::NM_SMS, "r", "t", "u", 5).toString());

    std::ostringstream stream;
    stream << Alert(zobase::types::NM_EMAIL, "a", "b", "c", 0);
    EXPECT_EQ(R"({"nm":"NM_EMAIL","rcp":"a","txt":"b","uuid":"c","prio":"0"})", stream.str());
}

TEST(Alert, ParsesKeysInAnyOrderAndIgnoresOthers) {
    // The keys stand in another order than toString writes them, and prio is a bare number rather
    // than the quoted form.
    const Alert parsed(R"({"prio":7,"uuid":"u","txt":"t","rcp":"r","nm":"NM_EMAIL","extra":1})");
    EXPECT_EQ(zobase::types::NM_EMAIL, parsed.notificationMethod);
    EXPECT_EQ("r", parsed.recipient);
    EXPECT_EQ("t", parsed.text);
    EXPECT_EQ("u", parsed.uuid);
    EXPECT_EQ(7u, parsed.priority);

    // A number may be quoted, padded with blanks or bare; the name is read as its first word.
    EXPECT_EQ(5u, Alert(R"({"nm":"NM_SMS","rcp":"","txt":"","uuid":"","prio":"5"})").priority);
    EXPECT_EQ(5u, Alert(R"({"nm":"NM_SMS","rcp":"","txt":"","uuid":"","prio":" 5 "})").priority);
    EXPECT_EQ(zobase::types::NM_SMS,
              Alert(R"({"nm":" NM_SMS tail","rcp":"","txt":"","uuid":"","prio":0})").notificationMethod);
}

TEST(Alert, PrintableTextsSurviveTheRoundTrip) {
    // The texts hold characters that JSON must escape (quotes, a backslash, a newline, a tab) and
    // some that only look like JSON syntax. The priorities include both 0 and the value just below
    // the default.
    const Alert alerts[] = {
        Alert(),
        Alert(zobase::types::NM_EMAIL, "ops@example.org", "Boiler \"B2\" at 95 C / 203 F", "c0ffee-01", 0),
        Alert(zobase::types::NM_SMS, "+49 170 000", "back\\slash {braces} [x]: y, z", "", 1),
        Alert(zobase::types::NM_UNKNOWN, "", "line\nbreak\ttab", "~`!@#$%^&*()", 4294967294u),
    };
    for (const Alert& alert : alerts) {
        const std::string json = alert.toString();
        SCOPED_TRACE(json);
        // The newline inside the third field must come out as an escape, so the written form stays
        // on one line.
        EXPECT_EQ(std::string::npos, json.find('\n'));
        EXPECT_TRUE(Alert(json) == alert);
    }
}

TEST(Alert, MissingOrUnreadableItemsNameTheKeyAndTheWholeText) {
    // Each entry is the key to be named and the text to parse. The unreadable priorities are a
    // word, a lone sign, digits with a tail, and 4294967296, which is one more than 32 bits can
    // hold.
    const char* const cases[][2] = {
        {"nm", R"({"rcp":"r","txt":"t","uuid":"u","prio":1})"},
        {"rcp", R"({"nm":"NM_SMS","txt":"t","uuid":"u","prio":1})"},
        {"txt", R"({"nm":"NM_SMS","rcp":"r","uuid":"u","prio":1})"},
        {"uuid", R"({"nm":"NM_SMS","rcp":"r","txt":"t","prio":1})"},
        {"prio", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u"})"},
        {"prio", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"high"})"},
        {"prio", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"-"})"},
        {"prio", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"5x"})"},
        {"prio", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":4294967296})"},
        // Keys are looked up in order, so the first absent one is reported.
        {"rcp", R"({"nm":"NM_SMS"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        EXPECT_THROW_TEXT(TypeMarshallingException, Alert{std::string(c[1])}, missing(c[0], c[1]));
    }
}

TEST(Alert, FailuresAreLocatedInTheParsingConstructor) {
    // "{}" is valid JSON without items, so parsing gets past the reader and stops at the first
    // lookup, nm.
    const std::string message =
        testsupport::thrownMessage<TypeMarshallingException>([] { Alert{std::string("{}")}; });
    // Only the signature and the start of the text are searched for, so the line number and path
    // in front may change.
    EXPECT_NE(
        std::string::npos,
        message.find(" zobase::types::Alert::Alert(const std::string&) unable to find mandatory item: nm "))
        << message;
}

// The key is present here, so the mandatory lookup succeeds and the failure comes from turning the
// name into a value. That is why the exception type differs from the one for a missing item. Names
// match by case, and an empty name is an unknown one.
TEST(Alert, UnknownMethodNameIsAnArgumentError) {
    EXPECT_THROW_TEXT(zobase::ArgumentException,
                      Alert{std::string(R"({"nm":"nm_sms","rcp":"r","txt":"t","uuid":"u","prio":1})")},
                      "Unknown string: nm_sms");
    EXPECT_THROW_TEXT(zobase::ArgumentException,
                      Alert{std::string(R"({"nm":"","rcp":"r","txt":"t","uuid":"u","prio":1})")},
                      "Unknown string: ");
}

TEST(Alert, TextThatIsNotJsonReportsTheReaderError) {
    // Nothing at all, no JSON, an object cut short, and a complete object followed by more text.
    for (const char* raw : {"", "not json", "{\"nm\":", R"({"nm":"NM_SMS"} trailing)"}) {
        const std::string text = raw;
        SCOPED_TRACE(text);
        EXPECT_THROW_TEXT(TypeMarshallingException, Alert{text},
                          "Can not create Alert variable from string: " + text +
                              ". Caught exception: " + readerError(text));
    }
}

TEST(Alert, StreamInputReadsOneWord) {
    const Alert expected(zobase::types::NM_EMAIL, "r", "t", "u", 3);
    // None of this alert's texts holds a blank, so its JSON is one word. The blanks before it are
    // skipped and the one after it stays in the stream.
    std::istringstream stream("  " + expected.toString() + " rest");
    Alert target;
    stream >> target;
    EXPECT_TRUE(target == expected);
    std::string rest;
    std::getline(stream, rest);
    EXPECT_EQ(" rest", rest);
}

TEST(Alert, FailedStreamInputKeepsTheTarget) {
    const Alert original(zobase::types::NM_SMS, "keep", "me", "id", 9);
    const std::string blankText = Alert(zobase::types::NM_EMAIL, "r", "two words", "u", 1).toString();
    // Extraction stops at the blank in "two words", so the parser sees an object cut off right
    // after "two. The expected message must therefore quote this first part and not the whole
    // input.
    const std::string firstWord = blankText.substr(0, blankText.find(' '));
    for (const std::string& input : {blankText, std::string()}) {
        SCOPED_TRACE(input);
        std::istringstream stream(input);
        // A new copy for each input, so a target changed by one failure could not hide behind the
        // next.
        Alert target = original;
        const std::string word = input.empty() ? std::string() : firstWord;
        EXPECT_THROW_TEXT(TypeMarshallingException, stream >> target,
                          "Can not create Alert variable from string: " + word +
                              ". Caught exception: " + readerError(word));
        EXPECT_TRUE(target == original);
    }
}

TEST(Alert, EveryMemberTakesPartInEquality) {
    // Each comparison below changes one member only. The differences are small on purpose: letter
    // case, a trailing blank and an empty text must all count.
    const Alert base(zobase::types::NM_SMS, "r", "t", "u", 5);
    EXPECT_TRUE(base == Alert(zobase::types::NM_SMS, "r", "t", "u", 5));
    EXPECT_FALSE(base == Alert(zobase::types::NM_EMAIL, "r", "t", "u", 5));
    EXPECT_FALSE(base == Alert(zobase::types::NM_SMS, "R", "t", "u", 5));
    EXPECT_FALSE(base == Alert(zobase::types::NM_SMS, "r", "t ", "u", 5));
    EXPECT_FALSE(base == Alert(zobase::types::NM_SMS, "r", "t", "", 5));
    EXPECT_FALSE(base == Alert(zobase::types::NM_SMS, "r", "t", "u", 6));
}

TEST(Alert, UnnamedMethodCannotBeWritten) {
    // The value 3 lies just past NM_UNKNOWN, so the cast gives a method that has no name to write.
    const Alert alert(static_cast<zobase::types::NotificationMethod>(3), "r", "t", "u", 1);
    EXPECT_THROW_TEXT(zobase::ArgumentException, alert.toString(), "Unknown item: 3");
    std::ostringstream stream;
    EXPECT_THROW_TEXT(zobase::ArgumentException, stream << alert, "Unknown item: 3");
    // The name lookup has to fail before anything reaches the stream, or half an object would be
    // left in it.
    EXPECT_EQ("", stream.str());
}

} // namespace
