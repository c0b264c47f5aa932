#ifndef TESTS_FRAMEWORK_FRAMEWORK_SUPPORT_H
#define TESTS_FRAMEWORK_FRAMEWORK_SUPPORT_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include "tests/support/ThrownText.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/Variable.h"
#include "zobase/src/VariableInfo.h"
#include "zobase/src/zologic/ControlLogicBase.h"
#include "zobase/src/zologic/LogicConfig.h"

namespace zobase {
namespace types {

// Test output for a Variant (its alternatives make this the namespace ADL sees).
struct VariantPrinter : boost::static_visitor<void> {
    explicit VariantPrinter(std::ostream& os) : os(os) {}
    template <typename T> void operator()(const T& number) const { os << number; }
    void operator()(const std::string& text) const { os << '"' << text << '"'; }
    void operator()(const Alert& alert) const { ::operator<<(os, alert); }
    std::ostream& os;
};

inline void PrintTo(const ::zobase::Variant& value, std::ostream* os) {
    *os << "Variant#" << value.which() << "(";
    boost::apply_visitor(VariantPrinter(*os), value);
    *os << ")";
}

} // namespace types
} // namespace zobase

namespace fwtest {

using zobase::zologic::LogicConfig;

// The records' values have no default constructor, so maps take them by insertion.
template <typename Map, typename Value> void put(Map& map, const std::string& key, const Value& value) {
    map.insert_or_assign(key, value);
}

inline zobase::VariableInfo describe(const std::string& name, zobase::Type type = zobase::T_INT) {
    return zobase::VariableInfo(name, type, true, true, true, true, boost::none, boost::none, boost::none, "",
                                false, 0);
}

inline LogicConfig::VariableDeclaration declare(const std::string& name,
                                                boost::optional<std::string> importName = {},
                                                boost::optional<std::string> remoteName = {},
                                                boost::optional<std::string> extraName = {}) {
    return LogicConfig::VariableDeclaration{describe(name), importName, remoteName, extraName};
}

inline LogicConfig::VariableReference refer(const std::string& name,
                                            boost::optional<std::string> importName = {},
                                            boost::optional<std::string> remoteName = {},
                                            boost::optional<std::string> extraName = {}) {
    return LogicConfig::VariableReference{name, importName, remoteName, extraName};
}

// Runs call, expects EXCEPTION, and checks its text and the signature in its prefix.
template <typename EXCEPTION, typename CALL>
::testing::AssertionResult throwsWith(CALL call, const std::string& signature, const std::string& text) {
    try {
        call();
    } catch (const EXCEPTION& error) {
        const std::string what = error.what();
        if (what.find(" " + signature + " ") == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << what << "\" lacks \"" << signature << "\"";
        }
        return testsupport::hasThrowerText(what, text);
    } catch (const std::exception& other) {
        return ::testing::AssertionFailure() << "other exception: " << other.what();
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

// The smallest concrete logic: records each firstCall it is given and runs an
// optional body inside the cycle.
class TestLogic : public zobase::zologic::ControlLogicBase {
public:
    TestLogic(const LogicConfig& config, zobase::IZoManager& manager, std::size_t instanceIndex = 0)
        : ControlLogicBase(config.section, config.instances.at(instanceIndex), manager, config.header) {}

    std::function<void(TestLogic&)> body;
    std::vector<bool> firstCalls;

    using ControlLogicBase::addTriplets;

protected:
    void onLogicCall(bool first) override {
        firstCalls.push_back(first);
        if (body) {
            body(*this);
        }
    }
};

// A configuration with one instance and nothing declared. The framework reads
// no type or version: these are any header's, not the mapper's contract.
inline LogicConfig emptyConfig() {
    LogicConfig config;
    config.header.typeName = "Korvane";
    config.header.logicName = "mapper1";
    config.header.version = "0.3.13.1413";
    config.instances.push_back(LogicConfig::InstanceDefinition{"room1", {}});
    return config;
}

inline LogicConfig::ConfigSection& instanceSection(LogicConfig& config) {
    return config.instances.at(0).section;
}

inline int intOf(const zobase::Variable& variable) { return boost::get<int>(variable.get()); }

} // namespace fwtest

#endif
