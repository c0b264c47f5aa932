/*
 * Checks how the mapper reads its two integer settings, smooth.delta and smooth.period, when it is
 * created. Accepted delta texts are judged by their effect: observedStep runs the mapper for two
 * cycles in virtual time and returns the output after the second. Refused texts must make creation
 * throw, and the tail of the message tells which setting was at fault.
 */
#include <climits>

#include <gtest/gtest.h>

#include "MapperHost.h"
#include "zobase/src/Exception.h"

using mappertest::MapperHost;
using mappertest::messageEndsWith;

namespace {

const char* const DELTA_ERROR = "KVSetting \"smooth.delta\" is not an integer";
const char* const PERIOD_ERROR = "KVSetting \"smooth.period\" is not an integer";

// Settled at 0 with period 0, then one step toward 1000 shows the delta.
int observedStep(const std::map<std::string, std::string>& settings) {
    MapperHost host(settings);
    host.put("setting.t.smooth", 1);
    auto logic = host.create();
    // No case sets the period, so its default of 5 s applies; 100 s of virtual time lets each of
    // the two cycles take a step.
    mappertest::advanceMs(100000);
    logic->callLogic();
    // A negative delta leaves the first step off its target: "-3" gives -3. Without this reset the
    // second step would show -6 instead of the delta.
    host.put("output.t.value", 0);
    host.put("input.t.value", 1000);
    mappertest::advanceMs(100000);
    logic->callLogic();
    return host.output();
}

TEST(MapperSettings, AcceptedDeltaTexts) {
    struct Case {
        const char* text;
        int step;
    };
    // A step stops at the target, so the largest delta shows 1000 and not 2147483647. Null stands
    // for a missing key and expects the default of 5.
    const Case cases[] = {
        {nullptr, 5},
        {"7", 7},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"-0", 0},
        {"0012", 12},
        {"-2147483648", INT_MIN},
        {"2147483647", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "absent");
        std::map<std::string, std::string> settings;
        if (c.text) {
            settings["smooth.delta"] = c.text;
        }
        EXPECT_EQ(c.step, observedStep(settings));
    }
}

TEST(MapperSettings, RefusedTexts) {
    const char* const texts[] = {"",  " 7",  "7 ",         "7.0",         "seven", "0x10", "+",
                                 "-", "1e3", "2147483648", "-2147483649", "7\n",   "++7"};
    for (const char* key : {"smooth.delta", "smooth.period"}) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(key) + " = \"" + text + "\"");
            MapperHost host(mappertest::Settings{{key, text}});
            try {
                host.create();
                ADD_FAILURE() << "no exception";
            } catch (const zobase::LogicException& error) {
                // The key is a C string, so one side is made a std::string to compare the text and
                // not the addresses.
                EXPECT_TRUE(
                    messageEndsWith(error, key == std::string("smooth.delta") ? DELTA_ERROR : PERIOD_ERROR));
            }
        }
    }
}

TEST(MapperSettings, DeltaIsCheckedBeforePeriod) {
    MapperHost host(mappertest::Settings{{"smooth.period", "soon"}, {"smooth.delta", "big"}});
    try {
        host.create();
        ADD_FAILURE() << "no exception";
    } catch (const zobase::LogicException& error) {
        EXPECT_TRUE(messageEndsWith(error, DELTA_ERROR));
    }
}

TEST(MapperSettings, ErrorNamesTheConstructor) {
    MapperHost host(mappertest::Settings{{"smooth.period", "5s"}});
    try {
        host.create();
        ADD_FAILURE() << "no exception";
    } catch (const zobase::Exception& error) {
        const std::string message = error.what();
        // This pins the constructor's full signature, so a change to its parameter types needs a
        // change here too.
        EXPECT_NE(std::string::npos,
                  message.find(" korvane::Logic::Logic(const zobase::zologic::LogicConfig::"
                               "ConfigSection&, const zobase::zologic::LogicConfig::"
                               "InstanceDefinition&, zobase::IZoManager&, const zobase::zologic::"
                               "LogicConfig::HeaderInfo&) KVSetting"))
            << message;
        EXPECT_NE(std::string::npos, message.find("zologics/Korvane/Logic.cpp")) << message;
    }
}

TEST(MapperSettings, OtherSectionsSettingsAreIgnored) {
    MapperHost host;
    host.config.section.kvSettings["smooth.delta"] = "not a number";
    host.put("setting.t.smooth", 1);
    EXPECT_NO_THROW(host.create());
}

} // namespace
