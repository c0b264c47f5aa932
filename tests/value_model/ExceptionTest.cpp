/*
 * Checks the message that ZOBASE_THROW builds (line, file, function signature, then the text) and
 * that the exception classes can be caught through their bases. One test compares the whole
 * message with a location recorded just before the throw. The typed tests then run the same checks
 * for the classes in one list.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ThrownText.h"
#include "zobase/src/LocatedThrow.h"

namespace {

// The place of the throw, filled in by throwLocated. It never returns normally, so it hands these
// over through globals.
int throwLine = 0;
std::string throwFunction;

void throwLocated(const std::string& text) {
    throwFunction = __PRETTY_FUNCTION__;
    // The throw must stay on the line directly below this one; anything put between them makes the
    // recorded number wrong.
    throwLine = __LINE__ + 1;
    ZOBASE_THROW(zobase::ArgumentException, text);
}

TEST(LocatedThrow, MessageIsLineFileSignatureThenText) {
    try {
        throwLocated("the text");
        FAIL() << "nothing thrown";
    } catch (const zobase::ArgumentException& error) {
        const std::string expected =
            "[" + std::to_string(throwLine) + "]: " + __FILE__ + " " + throwFunction + " the text";
        EXPECT_EQ(expected, error.what());
    }
}

template <typename E> class ExceptionFamily : public ::testing::Test {};

// The typed tests run once per class in this list, so a new exception class is covered by adding
// it here.
typedef ::testing::Types<
    zobase::LogicException, zobase::VariableNotFoundException, zobase::zologic::AlertNotFoundException,
    zobase::IsNotReadableException, zobase::BadVariableTypeException, zobase::ArgumentException,
    zobase::BadTypeException, zobase::TypeNotFoundException, zobase::ValueLexicalCastException,
    zobase::TypeNotSupportedException, zobase::TypeMarshallingException, zobase::UnknownSourceException,
    zobase::UnknownStateException, zobase::UnknownFlagException>
    ExceptionClasses;
TYPED_TEST_SUITE(ExceptionFamily, ExceptionClasses);

TYPED_TEST(ExceptionFamily, CaughtThroughEveryBaseWithItsText) {
    const auto throwIt = []() {
        ZOBASE_THROW(TypeParam, "some text");
    };
    EXPECT_THROW_TEXT(TypeParam, throwIt(), "some text");
    EXPECT_THROW_TEXT(zobase::Exception, throwIt(), "some text");
    EXPECT_THROW_TEXT(std::runtime_error, throwIt(), "some text");
    EXPECT_THROW_TEXT(std::exception, throwIt(), "some text");
}

TYPED_TEST(ExceptionFamily, EmptyTextLeavesTheTrailingBlank) {
    const std::string message =
        testsupport::thrownMessage<zobase::Exception>([]() { ZOBASE_THROW(TypeParam, ""); });
    ASSERT_FALSE(message.empty());
    EXPECT_EQ('[', message.front());
    EXPECT_EQ(' ', message.back());
    // With empty text only the blank after the signature remains; a second blank anywhere in the
    // message fails the test.
    EXPECT_EQ(std::string::npos, message.find("  "));
}

TEST(ExceptionFamily, WhatReturnsTheMessageUnchanged) {
    // Built directly and not through the macro, so no location is put in front and the final
    // newline stays.
    const zobase::TypeNotFoundException error("exact message\n");
    EXPECT_STREQ("exact message\n", error.what());
}

} // namespace
