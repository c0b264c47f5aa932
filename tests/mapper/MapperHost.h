/*
 * Sets up one mapper instance together with the store and configuration it runs on, for tests that
 * drive it cycle by cycle. The constructor creates the variables and the configuration; a test
 * then adjusts inputs, builds the logic with create, moves the virtual clock and reads the outputs
 * or the recorded writes. Keys are given without the "room1/" prefix, which the helpers add.
 */
#ifndef TESTS_MAPPER_MAPPER_HOST_H
#define TESTS_MAPPER_MAPPER_HOST_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include "reference-host/VirtualClock.h"
#include "tests/support/IntVariable.h"
#include "tests/support/MapperConfig.h"
#include "tests/support/ThrownText.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/Variant.h"
#include "zobase/src/zologic/LogicConfig.h"
#include "zologics/Korvane/Logic.h"

namespace mappertest {

using testsupport::intVariable;

// Setting texts by key, such as "smooth.delta"; they go to the mapper unparsed, so a test can pass
// a malformed one.
typedef std::map<std::string, std::string> Settings;

// Written values as ints; anything else is a failure of the test.
inline std::vector<int> ints(const std::vector<zobase::Variant>& values) {
    // boost::get throws for another type, so a long long among the writes ends the test instead of
    // being narrowed.
    std::vector<int> result;
    for (const zobase::Variant& value : values) {
        result.push_back(boost::get<int>(value));
    }
    return result;
}

// One mapper instance "room1" on the reference host, its ten variables created
// up front (all int 0) so that tests can set them before construction.
class MapperHost {
public:
    // Keys in omitted are passed on to be left out of the instance, which lets a test provoke a
    // missing variable. Settings have to be given here, before create reads them.
    explicit MapperHost(const Settings& settings = {}, const std::set<std::string>& omitted = {})
        : config(testsupport::mapperConfig("mapper")) {
        const auto created = [this](const std::string& key) {
            const zobase::VariableInfo info = intVariable("room1/" + key);
            manager.store().add(info);
            return info;
        };
        zobase::zologic::LogicConfig::InstanceDefinition instance =
            testsupport::mapperInstance("room1", created, omitted);
        instance.section.kvSettings = settings;
        config.instances.push_back(instance);
    }

    // Separate from the constructor, so that values, readability and config can be changed first.
    // Each call builds a new logic over the same variables.
    boost::shared_ptr<korvane::Logic> create() {
        return boost::make_shared<korvane::Logic>(config.section, config.instances.front(), manager,
                                                  config.header);
    }

    // Throws on an unknown key, so a misspelled one is reported by name instead of dereferencing
    // null.
    testhost::RecordingVariable& var(const std::string& key) {
        testhost::RecordingVariable* variable = manager.store().find("room1/" + key);
        if (variable == nullptr) {
            throw std::logic_error("no test variable " + key);
        }
        return *variable;
    }
    void put(const std::string& key, int value) { var(key).hostWrite(zobase::Variant(value)); }
    // Stores a long long even when the number would fit an int, for tests of how wider values are
    // read.
    void putWide(const std::string& key, long long value) { var(key).hostWrite(zobase::Variant(value)); }
    void putText(const std::string& key, const std::string& text) {
        var(key).hostWrite(zobase::Variant(text));
    }
    // Works on a copy of the description, so the other properties go back as they were.
    void setReadable(const std::string& key, bool readable) {
        zobase::VariableInfo description = var(key).description();
        description.readable = readable;
        var(key).setDescription(description);
    }

    int output() { return boost::get<int>(var("output.t.value").current()); }
    int outputError() { return boost::get<int>(var("output.t.err").current()); }

    testhost::Manager manager;
    zobase::zologic::LogicConfig config;
};

// One clock serves all hosts in the process, so a single call moves time for each logic under
// test.
inline void advanceMs(long long ms) { refhost::virtualclock::advanceMs(ms); }

inline ::testing::AssertionResult messageEndsWith(const std::exception& error, const std::string& text) {
    return testsupport::hasThrowerText(error.what(), text);
}

} // namespace mappertest

#endif
