// One duration rule for both hosts' files: every time korvane-sim's scenario
// and korvane-gateway's file give is seconds in whole milliseconds, with the
// same values and the same refusals.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gateway/GatewayFile.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/JsonDocument.h"
#include "simulator/load/ScenarioLoader.h"

namespace {

using nlohmann::json;

// Checks that two loaders read a duration alike. A JSON value is put into a scenario's period and
// into four places of a gateway file, and the text that comes back is searched for one expected
// fragment. Both paths end in outcome(), which turns a count or a thrown refusal into a string, so
// results and refusals compare the same way. Both load against the one configuration that config()
// keeps.
std::string example(const std::string& name) { return std::string(KORVANE_EXAMPLES_DIR) + "/" + name; }

const korvanekit::LoadedConfig& config() {
    // Loaded on the first call and then shared, so the file is read inside a test rather than
    // before main.
    static const korvanekit::LoadedConfig loaded =
        korvanekit::loadConfig(korvanekit::JsonDocument::fromFile(example("default-config.json")));
    return loaded;
}

// "=MS" for the milliseconds read, else the refusal.
template <typename Load> std::string outcome(Load load) {
    try {
        return "=" + std::to_string(load());
    } catch (const korvanekit::InputError& error) {
        return error.what();
    }
}

std::string throughScenario(const json& seconds) {
    const json scenario = {{"period", seconds}, {"cycles", 3}, {"record", {"room1.t.out"}}};
    return outcome([&] {
        return korvanesim::loadScenario(korvanekit::JsonDocument("s.json", scenario.dump()), config()).periodMs;
    });
}

std::string throughGateway(const char* pointer, const json& seconds) {
    std::ifstream in(example("default-gateway.json"));
    json gateway = json::parse(in);
    // Only this value departs from the example file. The non-const lookup adds the key if the
    // example does not have it.
    gateway[json::json_pointer(pointer)] = seconds;
    return outcome([&] {
        const korvanegw::GatewayFile file =
            korvanegw::loadGatewayFile(korvanekit::JsonDocument("g.json", gateway.dump()), config());
        const std::string at = pointer;
        // Any pointer not named here falls through to the first output's everyMs, so a new
        // duration needs its own branch.
        return at == "/period" ? file.periodMs
                               : at == "/status/every"      ? file.statusEveryMs
                               : at == "/inputs/0/staleAfter" ? file.inputs[0].staleAfterMs
                                                             : file.outputs[0].everyMs;
    });
}

TEST(DurationRuleTest, BothHostsReadEveryDurationAlike) {
    const struct {
        json seconds;
        const char* expected; // "=MS", else what the refusal says
    } cases[] = {
        {1, "=1000"},
        {1.5, "=1500"},
        {0.001, "=1"},
        {2.25e1, "=22500"},
        {3600, "=3600000"},
        {0.0004, "0.0004 s is not a whole number of milliseconds"},
        {0.0015, "0.0015 s is not a whole number of milliseconds"},
        {0, "expected a time in seconds, more than 0"},
        {-1, "expected a time in seconds, more than 0"},
        {1e300, "expected a time in seconds, at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds.dump());
        const std::string scenario = throughScenario(c.seconds);
        // A search, not an equality: a refusal starts with its file and JSON pointer, which differ
        // between the hosts.
        EXPECT_NE(std::string::npos, scenario.find(c.expected)) << scenario;
        for (const char* pointer : {"/period", "/status/every", "/inputs/0/staleAfter", "/outputs/0/every"}) {
            const std::string gateway = throughGateway(pointer, c.seconds);
            EXPECT_NE(std::string::npos, gateway.find(c.expected)) << pointer << ": " << gateway;
        }
    }
}

// 3600.001 s is 3600001 ms, a whole number, so only the gateway's upper limit can refuse it; the
// scenario takes the same value.
TEST(DurationRuleTest, AGatewayPeriodAboveAnHourIsRefusedInSeconds) {
    EXPECT_EQ("g.json: /period: expected a time in seconds, at most 3600 s; 3600.001 s is more",
              throughGateway("/period", 3600.001));
    EXPECT_EQ("=3600001", throughScenario(3600.001));
}

} // namespace
