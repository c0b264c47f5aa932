#ifndef TESTS_SUPPORT_THROWN_TEXT_H
#define TESTS_SUPPORT_THROWN_TEXT_H

#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// A located message starts with "[" and ends with a blank followed by the
// thrower's own text.
inline ::testing::AssertionResult hasThrowerText(const std::string& message, const std::string& text) {
    const std::string tail = " " + text;
    if (message.empty() || message[0] != '[' || message.find("]: ") == std::string::npos) {
        return ::testing::AssertionFailure() << "no location prefix in: " << message;
    }
    if (message.size() < tail.size() + 1 ||
        message.compare(message.size() - tail.size(), tail.size(), tail) != 0) {
        return ::testing::AssertionFailure()
               << "message \"" << message << "\" does not end with \"" << tail << "\"";
    }
    return ::testing::AssertionSuccess();
}

inline std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "not a std::exception";
    }
}

// Runs action, expects an exception of type E and returns its what() text
// (empty when nothing or something else was thrown).
template <typename E, typename Action> std::string thrownMessage(Action&& action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    } catch (...) {
        ADD_FAILURE() << "unexpected exception: " << describeCurrentException();
        return std::string();
    }
    ADD_FAILURE() << "nothing thrown";
    return std::string();
}

} // namespace testsupport

#define EXPECT_THROW_TEXT(EXCEPTION, STATEMENT, TEXT)                                                        \
    EXPECT_TRUE(::testsupport::hasThrowerText(::testsupport::thrownMessage<EXCEPTION>([&]() { STATEMENT; }), \
                                              (TEXT)))

#endif
