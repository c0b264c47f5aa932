/*
 * Provides the shared helpers of the variable tests: checking a thrown exception with its text,
 * comparing optional variants with a readable failure message, building a description, and a
 * recording variable. TestVariable inherits the typed reads from Variable and lets a test set the
 * info and value those reads work on. The checks report failures without aborting the test, so
 * loops over cases run on.
 */
#ifndef TESTS_VARIABLES_SUPPORT_H
#define TESTS_VARIABLES_SUPPORT_H

#include <exception>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <boost/none.hpp>
#include <gtest/gtest.h>

#include "tests/support/ThrownText.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/Variable.h"

namespace variables_tests {

using testsupport::hasThrowerText;

// Runs action and checks that it throws exactly E with the given text.
template <typename E, typename Action> void expectThrowText(Action&& action, const std::string& text) {
    // The handler for E must come first, since the std::exception handler would otherwise take it.
    // It also accepts classes derived from E.
    try {
        action();
        ADD_FAILURE() << "nothing thrown, expected " << typeid(E).name() << ": " << text;
    } catch (const E& error) {
        EXPECT_TRUE(hasThrowerText(error.what(), text));
    } catch (const std::exception& error) {
        ADD_FAILURE() << "wrong exception " << typeid(error).name() << ": " << error.what();
    }
}

// The alternative index is part of the text because an int 5 and an unsigned 5 would otherwise
// look alike. An exception while printing is caught so that it cannot replace the comparison
// failure being reported.
inline std::string show(const zobase::OptionalVariantValue& value) {
    if (!value) {
        return "(absent)";
    }
    std::string text = "zo-type id " + std::to_string(value->which()) + " ";
    try {
        return text + zobase::getVariantAsString(*value);
    } catch (const std::exception& error) {
        return text + "(unprintable: " + error.what() + ")";
    }
}

// Same alternative and same value; gtest cannot print a Variant by itself.
inline ::testing::AssertionResult sameValue(const zobase::OptionalVariantValue& expected,
                                            const zobase::OptionalVariantValue& actual) {
    // Two absent values are equal; testing expected for absence first keeps which() from being
    // called on an empty optional.
    if (expected == actual && (!expected || expected->which() == actual->which())) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << show(expected) << ", got " << show(actual);
}

// Without bounds or a default, the VariableInfo constructor has no value to compare with the type,
// so tests can pair a description with any stored alternative.
inline zobase::VariableInfo describe(const std::string& name, zobase::Type type, bool readable = true,
                                     bool writable = true) {
    return zobase::VariableInfo(name, type, readable, writable, false, true, boost::none, boost::none,
                                boost::none, "", false, 0);
}

// Plays the host: keeps whatever description, value, source and state the test
// gives it and records every write instead of storing it.
class TestVariable : public zobase::Variable {
public:
    explicit TestVariable(zobase::VariableFlags flags = 0) : Variable(flags) {}

    zobase::VariableState getStatus() const override {
        // An int is not a std::exception, so only a handler for int or a catch-all stops it.
        if (throwFromStatus) {
            throw 42;
        }
        return status;
    }
    void setStatus(zobase::VariableState state) override { status = state; }
    void setSource(zobase::VariableValueSource newSource) override { source = newSource; }
    void setValue(const zobase::Variant& newValue, bool flag) override {
        // Recorded before the possible throw, so a refused write still appears in writes.
        writes.emplace_back(newValue, flag);
        if (failWrites) {
            throw std::runtime_error("host refused the write");
        }
    }

    void setInfo(const zobase::VariableInfo& newInfo) { info = newInfo; }
    // Sets the value directly, leaving writes and failWrites out of play.
    void store(const zobase::Variant& newValue) { value = newValue; }
    const zobase::VariableInfo& getInfo() const { return info; }
    zobase::VariableFlags getFlags() const { return flags; }

    zobase::VariableState status = zobase::VS_SYNCHRONIZED;
    bool throwFromStatus = false;
    bool failWrites = false;
    std::vector<std::pair<zobase::Variant, bool>> writes;
};

} // namespace variables_tests

#endif
