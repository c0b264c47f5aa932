// korvane-gateway against a real mosquitto on loopback: what a site sees.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GatewayProcess.h"
#include "MosquittoBroker.h"
#include "SimulatorProcess.h"
#include "TestClient.h"
#include "gateway/Log.h"
#include "gateway/MqttClient.h"
#include "hostkit/TimeFormat.h"

namespace {

using gwtest::GatewayProcess;
using gwtest::MosquittoBroker;
using gwtest::TestClient;
using nlohmann::json;

// The gateway file below uses the same prefix as its topicPrefix, so "~/room1/t" there is OUTPUT
// here. The constants after this one are built from it and must stay below it.
const std::string PREFIX = "korvane/t";
const std::string TEMPERATURE = PREFIX + "/room1/temperature";
const std::string OUTPUT = PREFIX + "/room1/t";
const std::string OUTPUT_ERROR = PREFIX + "/room1/err";
const std::string MANUAL = PREFIX + "/room1/manual";
const std::string STATUS = PREFIX + "/status";
// Differs from 0, the code of a valid input, and from 8, the fixed code in the replay test, so the
// three can be told apart on the error topic.
const int STALE_CODE = 7;

// text with every "from" replaced by "to".
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. With "room1" replaced by "room10", a search
    // from the same position would find "room1" in the replacement again and not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

json readJson(const std::string& path) { return json::parse(simtest::readFile(path)); }

// Compares as numbers, so the payload's spelling does not matter. A payload that does not start
// with a number makes stod throw and counts as no match, which lets it serve as a wait condition.
bool near(const std::string& payload, double expected) {
    try {
        return std::fabs(std::stod(payload) - expected) < 1e-9;
    } catch (const std::exception&) {
        return false;
    }
}

class LiveBroker : public ::testing::Test {
protected:
    LiveBroker()
        : broker(directory.path(), {{"gateway", "gw-secret", {"topic readwrite korvane/#"}},
                                    {"operator", "op-secret", {"topic readwrite korvane/#"}},
                                    {"viewer", "view-secret", {"topic read korvane/#"}}}) {
        // The example configuration without smoothing: outputs follow at once.
        json config = readJson(simtest::examplePath("default-config.json"));
        config.erase("$schema");
        config["instances"][0]["variableGroups"]["settings"]["setting.t.smooth"]["default"] = "0";
        simtest::writeFile(directory.file("config.json"), config.dump());
        writePassword("gw.pass", "gw-secret", 0600);
        gateway = {{"broker",
                    {{"port", broker.port()},
                     {"clientId", "gw-under-test"},
                     {"username", "gateway"},
                     {"passwordFile", "gw.pass"},
                     {"reconnect", {{"minDelay", 1}, {"maxDelay", 2}}}}},
                   {"topicPrefix", PREFIX},
                   {"period", 0.1},
                   {"status", {{"every", 0.2}}},
                   {"inputs",
                    {{{"variable", "sensor.room1.t"},
                      {"topic", "~/room1/temperature"},
                      {"scale", 10},
                      {"staleAfter", 1},
                      {"errorVariable", "sensor.room1.err"},
                      {"errorCode", STALE_CODE}}}},
                   {"outputs",
                    {{{"variable", "bus.room1.t"}, {"topic", "~/room1/t"}, {"scale", 0.1}},
                     {{"variable", "bus.room1.err"}, {"topic", "~/room1/err"}}}},
                   {"commands",
                    {{{"variable", "room1.manual.t"},
                      {"topic", "~/room1/manual"},
                      {"scale", 10},
                      {"min", 5},
                      {"max", 35},
                      {"step", 0.5}},
                     {{"variable", "room1.value.mode"}, {"topic", "~/room1/value-mode"}}}}};
    }

    // The newline ends the line as an editor would and is not part of the password. The mode is
    // set by chmod after writing, so the umask has no say in it.
    void writePassword(const std::string& name, const std::string& password, mode_t mode) {
        simtest::writeFile(directory.file(name), password + "\n");
        ::chmod(directory.file(name).c_str(), mode);
    }

    std::vector<std::string> files() {
        simtest::writeFile(directory.file("gateway.json"), gateway.dump());
        return {"--config",  directory.file("config.json"), "--gateway", directory.file("gateway.json"),
                "--library", library};
    }

    // The gateway runs and has announced itself on the observer's broker.
    std::unique_ptr<GatewayProcess> start(TestClient& observer, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = files();
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::unique_ptr<GatewayProcess> process(new GatewayProcess(arguments, directory.file("gateway.err")));
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand
        // in a function that returns one. On a failure the caller still gets the process, and its
        // destructor stops it.
        EXPECT_EQ("online", observer.waitForPayload(STATUS, "online")) << log();
        return process;
    }

    std::string log() { return simtest::readFile(directory.file("gateway.err")); }

    // The counter's latest value in the status messages, once it reaches at least least.
    long long counterReaches(TestClient& observer, const std::string& name, long long least) {
        // Returns the value found, not just success, so a caller can demand an exact count. A
        // timeout becomes -1, which fails the callers' comparisons; its marker text is not JSON
        // and must not reach the parser.
        std::string found = observer.waitFor(STATUS + "/counters", [&](const std::string& payload) {
            return json::parse(payload)[name].get<long long>() >= least;
        });
        return found == "<timeout>" ? -1 : json::parse(found)[name].get<long long>();
    }

    simtest::TemporaryDirectory directory;
    MosquittoBroker broker;
    json gateway;
    std::string library = simtest::libraryPath();
};

// What korvane-sim computes for the host variable after each input value.
std::vector<double> simulatedOutputs(const simtest::TemporaryDirectory& directory,
                                     const std::vector<int>& inputs) {
    // One cycle a second, with input i set at second 2i + 1, so there is a whole cycle between two
    // inputs. Five inputs give events at 1, 3, 5, 7 and 9 and a duration of 12, which leaves room
    // for the last one's result.
    json scenario = {{"period", 1}, {"duration", 2 * inputs.size() + 2}, {"record", {"bus.room1.t"}}};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The first push_back turns the missing member into an array.
        scenario["events"].push_back({{"at", 2 * i + 1}, {"set", "sensor.room1.t"}, {"value", inputs[i]}});
    }
    simtest::writeFile(directory.file("scenario.json"), scenario.dump());
    simtest::ProcessResult run =
        simtest::runSimulator({"--library", simtest::libraryPath(), "--config", directory.file("config.json"),
                               "--scenario", directory.file("scenario.json"), "--csv", "-", "--quiet"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    std::vector<std::string> rows;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    std::vector<double> outputs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Row 0 is the header and row 1 the cycle at second 0, so row 2i + 3 is the cycle at
        // second 2i + 2. For the first input, set at second 1, that is row 3. A run that stopped
        // short makes at() throw instead of reading past the end.
        const std::string& row = rows.at(2 * i + 3); // after the header, the cycle after the event
        // One variable is recorded, so what follows the first comma is its value.
        outputs.push_back(std::stod(row.substr(row.find(',') + 1)));
    }
    return outputs;
}

TEST_F(LiveBroker, PublishedSensorValuesComeBackAsTheOutputsKorvaneSimComputes) {
    // The values are in the host variable's unit; the loop publishes them divided by ten, as a
    // sensor would send them, with a negative value and zero among them.
    const std::vector<int> tenths = {210, 225, 190, -32, 0};
    std::vector<double> expected = simulatedOutputs(directory, tenths);
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    for (std::size_t i = 0; i < tenths.size(); ++i) {
        std::ostringstream celsius;
        celsius << tenths[i] / 10.0;
        observer.publish(TEMPERATURE, celsius.str());
        // The simulator reports the raw host variable and the gateway publishes it scaled by 0.1,
        // so 205 there is 20.5 here.
        const double want = expected[i] / 10;
        EXPECT_NE("<timeout>", observer.waitFor(OUTPUT, [&](const std::string& p) { return near(p, want); }))
            << "input " << celsius.str() << " should give " << want << "\n"
            << log();
    }
    EXPECT_EQ(0, process->terminate());
    // A clean stop must leave "offline" behind; the log is read once the process has ended, when
    // its closing line is written.
    EXPECT_EQ("offline", observer.waitForPayload(STATUS, "offline"));
    EXPECT_NE(std::string::npos, log().find("stopped after")) << log();
}

TEST_F(LiveBroker, AStaleInputSetsItsErrorCodeUntilValidValuesReturn) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    // Nothing was published: after staleAfter the error code reaches the output.
    EXPECT_EQ(std::to_string(STALE_CODE), observer.waitForPayload(OUTPUT_ERROR, std::to_string(STALE_CODE)));
    EXPECT_GE(counterReaches(observer, "staleInputs", 1), 1);
    // An error code of 0 may have been published before the input went stale. Remembering how many
    // messages were seen lets the wait below start behind them, so only a 0 that follows the new
    // value counts.
    const std::size_t before = observer.seen(OUTPUT_ERROR).size();
    observer.publish(TEMPERATURE, "20");
    EXPECT_EQ("0", observer.waitFor(
                       OUTPUT_ERROR, [](const std::string& p) { return p == "0"; }, 10, before));
    EXPECT_EQ(0, process->terminate());
}

TEST_F(LiveBroker, RefusedPayloadsAndCommandsLeaveTheVariableUnchanged) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    // Puts a known value in place first: 20 becomes 200, then 195, published as 19.5. The refused
    // payloads are then measured against it.
    observer.publish(TEMPERATURE, "20");
    ASSERT_NE("<timeout>", observer.waitFor(OUTPUT, [](const std::string& p) { return near(p, 19.5); }))
        << log();
    // Not a number, not JSON's number syntax, too large for the T_INT, not finite.
    const std::vector<std::string> badInputs = {"abc",         "",    "1e400", "{\"t\": 21}",
                                                "99999999999", "nan", "21,5"};
    for (const std::string& payload : badInputs) {
        observer.publish(TEMPERATURE, payload);
    }
    // Above the binding's max, off its step, not a number, not a mode name.
    const std::vector<std::pair<std::string, std::string>> badCommands = {
        {MANUAL + "/set", "99"},
        {MANUAL + "/set", "20.2"},
        {MANUAL + "/set", "warm"},
        {PREFIX + "/room1/value-mode/set", "speed"}};
    for (const auto& command : badCommands) {
        observer.publish(command.first, command.second);
    }
    // The helper waits for at least this many and the comparison asks for exactly as many, so a
    // payload counted twice fails as well as one let through.
    EXPECT_EQ(static_cast<long long>(badInputs.size()),
              counterReaches(observer, "refusedMessages", static_cast<long long>(badInputs.size())));
    EXPECT_EQ(static_cast<long long>(badCommands.size()),
              counterReaches(observer, "refusedCommands", static_cast<long long>(badCommands.size())));
    // A valid command after them all: once its state shows, every refusal was handled before it.
    observer.publish(MANUAL + "/set", "18.5");
    // 18.5 lies within 5 to 35 and on the 0.5 step, so it is accepted where 99 and 20.2 were not.
    EXPECT_EQ("18.5", observer.waitForPayload(MANUAL, "18.5"));
    for (const std::string& output : observer.seen(OUTPUT)) {
        EXPECT_TRUE(near(output, 19.5)) << "the output moved to " << output;
    }
    for (const std::string& state : observer.seen(MANUAL)) {
        // 16 is the setting's value before the valid command; another value would mean that a
        // refused command got through.
        EXPECT_TRUE(state == "16" || state == "18.5") << "the manual value became " << state;
    }
    EXPECT_NE(std::string::npos, log().find("refused a message on " + TEMPERATURE)) << log();
    EXPECT_EQ(0, process->terminate());
}

TEST_F(LiveBroker, AClientWithoutTheAclsRightCannotChangeASetting) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    {
        // The viewer may read these topics but not write them, so the broker has to hold its
        // commands back; the gateway is not told who sent a message. It publishes before the
        // operator does, so a command let through would be expected among the states seen by the
        // time 12 shows.
        TestClient viewer(broker.port(), "viewer", "view-secret", "");
        viewer.publish(MANUAL + "/set", "25");
        viewer.publish(PREFIX + "/room1/value-mode/set", "manual");
    }
    observer.publish(MANUAL + "/set", "12");
    EXPECT_EQ("12", observer.waitForPayload(MANUAL, "12"));
    for (const std::string& state : observer.seen(MANUAL)) {
        EXPECT_NE("25", state);
    }
    for (const std::string& mode : observer.seen(PREFIX + "/room1/value-mode")) {
        // Commands name a mode, but the state topic carries its number; 0 is the mode it started
        // in.
        EXPECT_EQ("0", mode);
    }
    EXPECT_EQ(0, process->terminate());
}

TEST_F(LiveBroker, CheckReportsRefusedCredentialsAndAnUnknownCa) {
    writePassword("wrong.pass", "not-the-password", 0600);
    writePassword("open.pass", "gw-secret", 0644);
    struct Case {
        const char* what;
        json broker; // merged into the gateway file's broker
        int exitStatus;
        const char* says;
    } cases[] = {
        {"the right password", json::object(), 0, "connected"},
        {"a wrong password", {{"passwordFile", "wrong.pass"}}, 1, "refused"},
        {"a password file others may read", {{"passwordFile", "open.pass"}}, 2, "readable by its owner only"},
        {"TLS with the broker's CA",
         {{"port", broker.tlsPort()}, {"tls", {{"caFile", broker.caFile()}}}},
         0,
         "connected"},
        {"TLS with an unknown CA",
         {{"port", broker.tlsPort()}, {"tls", {{"caFile", broker.otherCaFile()}}}},
         1,
         "TLS failure"},
        // Files as they are: refused at load, the path named, never waited on.
        {"a missing CA file", {{"port", broker.tlsPort()}, {"tls", {{"caFile", "missing.crt"}}}}, 2,
         "missing.crt: cannot open the CA file"},
        {"a folder as the CA file", {{"port", broker.tlsPort()}, {"tls", {{"caFile", "."}}}}, 2,
         "the CA file is a folder"},
        {"a FIFO as the key file",
         {{"port", broker.tlsPort()},
          {"tls", {{"caFile", broker.caFile()}, {"certFile", broker.caFile()}, {"keyFile", "fifo"}}}},
         2,
         "fifo: the key file is a FIFO"},
        {"a FIFO as the password file", {{"passwordFile", "fifo"}}, 2, "fifo: the password file is a FIFO"},
        {"a device as the password file", {{"passwordFile", "/dev/zero"}}, 2, "the password file is a device"},
    };
    ASSERT_EQ(0, ::mkfifo(directory.file("fifo").c_str(), 0600));
    const json plain = gateway;
    for (const Case& c : cases) {
        gateway = plain;
        gateway["broker"].merge_patch(c.broker);
        std::vector<std::string> arguments = files();
        arguments.insert(arguments.begin(), "check");
        gwtest::Finished check = gwtest::runGateway(arguments);
        EXPECT_EQ(c.exitStatus, check.exitStatus) << c.what << "\n" << check.out << check.err;
        EXPECT_NE(std::string::npos, (check.out + check.err).find(c.says)) << c.what << "\n"
                                                                           << check.out << check.err;
        EXPECT_EQ(std::string::npos, (check.out + check.err).find("secret")) << c.what;
    }
}

TEST_F(LiveBroker, ABrokerKilledAndRestartedMidRunIsRecovered) {
    std::unique_ptr<GatewayProcess> process;
    {
        TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
        process = start(observer);
        observer.publish(TEMPERATURE, "20");
        ASSERT_NE("<timeout>", observer.waitFor(OUTPUT, [](const std::string& p) { return near(p, 19.5); }));
    }
    broker.kill();
    broker.start();
    // No persistence: whatever the new broker holds, the gateway sent again.
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    EXPECT_EQ("online", observer.waitForPayload(STATUS, "online", 20)) << log();
    EXPECT_NE("<timeout>", observer.waitFor(OUTPUT, [](const std::string& p) { return near(p, 19.5); }));
    observer.publish(TEMPERATURE, "23");
    EXPECT_NE("<timeout>", observer.waitFor(OUTPUT, [](const std::string& p) { return near(p, 22.5); }))
        << "resubscribed\n"
        << log();
    EXPECT_GE(counterReaches(observer, "reconnects", 1), 1);
    EXPECT_NE(std::string::npos, log().find("lost the broker")) << log();
    const std::string at = "127.0.0.1:" + std::to_string(broker.port());
    EXPECT_NE(std::string::npos, log().find("korvane-gateway: info: connected to " + at + "\n")) << log();
    EXPECT_TRUE(std::regex_search(log(), std::regex("korvane-gateway: info: reconnected to " + at +
                                                    " after [0-9]+ s\n")))
        << log();
    EXPECT_EQ(0, process->terminate());
}

TEST_F(LiveBroker, ABrokerAwayAtTheStartIsWaitedForWhileTheCyclesGoOn) {
    broker.kill();
    std::vector<std::string> arguments = files();
    arguments.insert(arguments.end(), {"--record", directory.file("record.csv")});
    GatewayProcess process(arguments, directory.file("gateway.err"));
    // Cycles run without the broker: the record gets its header and three rows (bounded wait).
    auto lines = [&] {
        std::string record = simtest::fileExists(directory.file("record.csv"))
                                 ? simtest::readFile(directory.file("record.csv"))
                                 : std::string();
        return std::count(record.begin(), record.end(), '\n');
    };
    for (int i = 0; i < 1000 && lines() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(lines(), 4) << log();
    broker.start();
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    EXPECT_EQ("online", observer.waitForPayload(STATUS, "online", 20)) << log();
    // Stale by now: no value came while the broker was away.
    EXPECT_EQ(std::to_string(STALE_CODE), observer.waitForPayload(OUTPUT_ERROR, std::to_string(STALE_CODE)));
    EXPECT_NE(std::string::npos, log().find("cannot connect to the broker 127.0.0.1:" +
                                            std::to_string(broker.port()) + ": network failure"))
        << log();
    // Its first connection, however late, is a connection, not a reconnection.
    EXPECT_NE(std::string::npos,
              log().find("korvane-gateway: info: connected to 127.0.0.1:" + std::to_string(broker.port()) + "\n"))
        << log();
    EXPECT_EQ(std::string::npos, log().find("reconnected")) << log();
    EXPECT_EQ(0, process.terminate());
}

TEST_F(LiveBroker, TheRecordHoldsEveryWriteAtItsCycleEveryOutputAndEachClockReading) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer, {"--record", directory.file("record.csv")});
    observer.publish(TEMPERATURE, "21");
    ASSERT_NE("<timeout>", observer.waitFor(OUTPUT, [](const std::string& p) { return near(p, 20.5); }));
    observer.publish(MANUAL + "/set", "17.5");
    ASSERT_EQ("17.5", observer.waitForPayload(MANUAL, "17.5"));
    // The record is read after the process has ended, so its last row is complete.
    ASSERT_EQ(0, process->terminate());

    std::istringstream lines(simtest::readFile(directory.file("record.csv")));
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(
        "time,clock_s,sensor.room1.t,sensor.room1.err,room1.manual.t,room1.value.mode,bus.room1.t,bus.room1."
        "err",
        header);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) {
            cells.push_back(cell);
        }
        // Splitting with getline drops an empty cell at the end of a line, so the row is filled up
        // to the header's eight columns before it is indexed.
        cells.resize(8);
        rows.push_back(cells);
    }
    ASSERT_GE(rows.size(), 3u);
    // After the first cycle: the sensor's default 200 with the calibration of -5.
    EXPECT_EQ((std::vector<std::string>{"195", "0"}), (std::vector<std::string>{rows[0][6], rows[0][7]}));
    int inputRows = 0;
    int commandRows = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ('Z', rows[i][0].back()) << rows[i][0];
        if (i > 0) {
            // The clock must strictly rise from row to row. It is read as long double to keep the
            // digits of its fraction.
            EXPECT_LT(std::stold(rows[i - 1][1]), std::stold(rows[i][1])) << "row " << i;
        }
        // An empty cell means that nothing wrote the variable in that cycle. A filled one holds
        // the scaled value: 21 times 10 is 210, and the output in the same row is already 205.
        if (!rows[i][2].empty()) {
            EXPECT_EQ("210", rows[i][2]);
            EXPECT_EQ("205", rows[i][6]) << "the output follows in the cycle that took the input";
            ++inputRows;
        }
        if (!rows[i][4].empty()) {
            EXPECT_EQ("175", rows[i][4]);
            ++commandRows;
        }
    }
    // One message gives one filled cell; repeating the current value in later rows would raise
    // these counts.
    EXPECT_EQ(1, inputRows);
    EXPECT_EQ(1, commandRows);
}

// A record's rows as cells, the header first (no cell of it is quoted).
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        // Cuts at the commas by hand so that empty cells survive, the last one included: "a,,b,"
        // gives four cells. The rows are looked up by column and written back later, so each must
        // keep its full width.
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
            cells.push_back(line.substr(from, comma - from));
        }
        cells.push_back(line.substr(from));
        rows.push_back(cells);
    }
    return rows;
}

// The reverse of csvRows: a record whose lines end in a newline comes back unchanged, so a
// tampered copy differs from the original only in the cell that was edited.
std::string csvText(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += (i == 0 ? "" : ",") + row[i];
        }
        text += "\n";
    }
    return text;
}

TEST_F(LiveBroker, TheRecordReplaysOnTheDeskAsItRanLive) {
    // Smoothing on with a one-second period: a step is due once more than
    // 1000 ms passed since the last (or since the instance was created), so
    // when it comes depends on every clock reading the plug-in saw.
    json config = readJson(directory.file("config.json"));
    config["instances"][0]["variableGroups"]["settings"]["setting.t.smooth"]["default"] = "1";
    config["instances"][0]["settings"]["smooth.period"] = "1";
    // A site's worth of instances takes a while to create, so the first cycle
    // comes some milliseconds after the plug-in was created. With 111 ms
    // cycles the first step is due 999 ms after the first cycle only when
    // counted from the creation: a replay must start from the same instant.
    const std::string room1 = config["instances"][0].dump();
    for (int i = 2; i <= 500; ++i) {
        const std::string room = "room" + std::to_string(i);
        config["instances"].push_back(json::parse(replaced(room1, "room1", room)));
        for (const char* name : {"sensor.ROOM.t", "sensor.ROOM.err", "bus.ROOM.t", "bus.ROOM.err"}) {
            config["hostVariables"].push_back(
                {{"name", replaced(name, "ROOM", room)}, {"type", "T_INT"}, {"default", "0"}});
        }
    }
    simtest::writeFile(directory.file("config.json"), config.dump());
    gateway["period"] = 0.111;
    gateway["commands"].push_back({{"variable", "room1.err.mode"}, {"topic", "~/room1/err-mode"}});
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer, {"--record", directory.file("record.csv")});
    observer.publish(TEMPERATURE, "21");
    ASSERT_EQ("20.5", observer.waitForPayload(OUTPUT, "20.5")) << log();
    // No value for a second: stale, then the fixed error code by command.
    ASSERT_EQ(std::to_string(STALE_CODE), observer.waitForPayload(OUTPUT_ERROR, std::to_string(STALE_CODE)))
        << log();
    observer.publish(PREFIX + "/room1/err-mode/set", "fixed");
    ASSERT_EQ("8", observer.waitForPayload(OUTPUT_ERROR, "8")) << log();
    // The error changed: the next step jumps to the target; the one after steps by 0.5.
    observer.publish(TEMPERATURE, "23");
    ASSERT_EQ("22.5", observer.waitForPayload(OUTPUT, "22.5")) << log();
    observer.publish(TEMPERATURE, "24");
    ASSERT_EQ("23", observer.waitForPayload(OUTPUT, "23")) << log();
    ASSERT_EQ(0, process->terminate());

    const std::vector<std::vector<std::string>> record =
        csvRows(simtest::readFile(directory.file("record.csv")));
    const std::vector<std::string>& header = record.at(0);
    auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    // The row of the command, and the cycle's time as the trace counts it.
    std::size_t commandRow = 0;
    bool staleCodeWritten = false;
    for (std::size_t i = 1; i < record.size(); ++i) {
        staleCodeWritten |= record[i].at(column("sensor.room1.err")) == std::to_string(STALE_CODE);
        if (!record[i].at(column("room1.err.mode")).empty()) {
            commandRow = i;
        }
    }
    ASSERT_TRUE(staleCodeWritten) << csvText(record);
    ASSERT_NE(0u, commandRow) << csvText(record);
    const long long commandMs =
        (std::stoll(replaced(record[commandRow][1], ".", "")) - std::stoll(replaced(record[1][1], ".", ""))) /
        1000000;

    std::vector<std::vector<std::string>> tampered = record;
    tampered[commandRow][column("room1.err.mode")] = "0"; // input: the stale code, not the fixed one
    simtest::writeFile(directory.file("tampered.csv"), csvText(tampered));
    const std::string at = "first divergence at " + korvanekit::formatSeconds(commandMs) + " s: ";
    struct Case {
        const char* what;
        std::string library;
        const char* record;
        int exitStatus;
        std::string says;
    } cases[] = {
        {"the plug-in that ran, on its record", simtest::libraryPath(), "record.csv", 0,
         "every recorded variable is within its tolerance"},
        {"a plug-in whose fixed error code is 9", KORVANE_CHANGED_LIBRARY_FILE, "record.csv", 1,
         "bus.room1.err: " + at + "9, reference 8"},
        {"a record whose command was changed", simtest::libraryPath(), "tampered.csv", 1,
         "bus.room1.err: " + at + std::to_string(STALE_CODE) + ", reference 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scenario = directory.file(std::string(c.record) + "-scenario.json");
        gwtest::runShell(std::string(KORVANE_SOURCE_DIR) + "/scripts/record-scenario --config " +
                         directory.file("config.json") + " --gateway " + directory.file("gateway.json") +
                         " --record " + directory.file(c.record) + " " + scenario);
        simtest::ProcessResult diff =
            simtest::runSimulator({"diff", "--library", c.library, "--scenario", scenario, "--reference",
                                   directory.file("record.csv")});
        EXPECT_EQ(c.exitStatus, diff.exitStatus) << diff.out << diff.err << csvText(record);
        EXPECT_NE(std::string::npos, diff.out.find(c.says)) << diff.out << diff.err;
    }
}

TEST_F(LiveBroker, AnInstanceThatThrowsIsLoggedAndCountedWhileTheOthersGoOn) {
    json config = readJson(directory.file("config.json"));
    json room2 = json::parse(replaced(config["instances"][0].dump(), "room1", "room2"));
    config["instances"].push_back(room2);
    for (const char* name : {"sensor.room2.t", "sensor.room2.err", "bus.room2.t", "bus.room2.err"}) {
        config["hostVariables"].push_back({{"name", name}, {"type", "T_INT"}, {"default", "0"}});
    }
    // Every cycle of room1 fails: a number cannot become its alert-typed output.
    config["instances"][0]["variables"]["output.t.err"] = {{"name", "room1.t.out.err"}, {"type", "T_ALERT"}};
    simtest::writeFile(directory.file("config.json"), config.dump());
    gateway["inputs"].push_back({{"variable", "sensor.room2.t"}, {"topic", "~/room2/temperature"}});
    gateway["outputs"].push_back({{"variable", "bus.room2.t"}, {"topic", "~/room2/t"}});
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    observer.publish(PREFIX + "/room2/temperature", "300");
    EXPECT_EQ("295", observer.waitForPayload(PREFIX + "/room2/t", "295")) << log();
    EXPECT_GE(counterReaches(observer, "logicExceptions", 3), 3);
    EXPECT_NE(std::string::npos, log().find("error: the instance room1 failed in its cycle at 0 s: ")) << log();
    EXPECT_EQ(std::string::npos, log().find("the instance room2 failed")) << log();
    EXPECT_EQ(0, process->terminate());
}

// One policy in both hosts: live, the throw is the instance's error and the
// run goes on; its record replays on the desk with the same error at the
// same cycle, the same outputs, and a status that is not plain success.
TEST_F(LiveBroker, AnInstanceThatThrowsLiveThrowsAtTheSameCycleInTheReplayOfItsRecord) {
    json config = readJson(directory.file("config.json"));
    config["header"]["description"] = "rogue: throw in cycle 3";
    simtest::writeFile(directory.file("config.json"), config.dump());
    library = KORVANE_ROGUE_LIBRARY;
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer, {"--record", directory.file("record.csv")});
    EXPECT_EQ(counterReaches(observer, "logicExceptions", 1), 1) << log();
    observer.publish(TEMPERATURE, "21");
    ASSERT_EQ("20.5", observer.waitForPayload(OUTPUT, "20.5")) << log();
    ASSERT_EQ(0, process->terminate());

    const std::string live = log();
    const std::string::size_type from = live.find("error: the instance room1 failed in its cycle at ");
    ASSERT_NE(std::string::npos, from) << live;
    // "error: the instance room1 failed in its cycle at T s: what it threw"
    const std::string failure = live.substr(from, live.find('\n', from) - from);
    EXPECT_EQ(std::string::npos, live.find("failed in its cycle", from + failure.size())) << live;
    const std::string scenario = directory.file("record-scenario.json");
    gwtest::runShell(std::string(KORVANE_SOURCE_DIR) + "/scripts/record-scenario --config " +
                     directory.file("config.json") + " --gateway " + directory.file("gateway.json") +
                     " --record " + directory.file("record.csv") + " " + scenario);
    simtest::ProcessResult diff = simtest::runSimulator(
        {"diff", "--library", library, "--scenario", scenario, "--reference", directory.file("record.csv")});
    EXPECT_EQ(1, diff.exitStatus) << diff.out << diff.err;
    EXPECT_NE(std::string::npos, diff.out.find("every recorded variable is within its tolerance\n" + failure + "\n"))
        << diff.out << diff.err << live;
}

// Any client that may publish on the dashboard's status may send "online" as
// often as it likes: the announcements go out again at most once an interval.
TEST_F(LiveBroker, ADashboardsOnlineStormIsAnsweredAtMostOnceAnInterval) {
    gateway["discovery"] = {{"prefix", PREFIX + "/ha"}};
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    // The connection's own republish went out: the run topic is part of it.
    ASSERT_NE("<timeout>", observer.waitFor(STATUS + "/run", [](const std::string&) { return true; })) << log();
    const std::size_t before = observer.seen(STATUS + "/run").size();
    for (int i = 0; i < 20; ++i) { // over ten cycles
        observer.publish(PREFIX + "/ha/status", "online");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(observer.seen(STATUS + "/run").size(), before + 1) << log();
    EXPECT_EQ(0, process->terminate());
}

// A burst that reached the gateway's socket while it could not read (stopped)
// is applied whole at the next boundary, not over the cycles its reading spans.
TEST_F(LiveBroker, EveryInputOnTheSocketBeforeABoundaryIsAppliedAtIt) {
    const int burst = 300;
    json config = readJson(directory.file("config.json"));
    for (int k = 0; k < burst; ++k) {
        const std::string name = "load." + std::to_string(k);
        config["hostVariables"].push_back({{"name", name}, {"type", "T_INT"}, {"default", "0"}});
        gateway["inputs"].push_back({{"variable", name}, {"topic", "~/load/" + std::to_string(k)}});
    }
    simtest::writeFile(directory.file("config.json"), config.dump());
    // Long enough that reading the burst fits well inside a quarter period, even under an emulator.
    gateway["period"] = 1;
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer, {"--record", directory.file("record.csv")});
    const long long cycles = counterReaches(observer, "cycles", 2);
    ASSERT_GE(cycles, 2) << log();
    ASSERT_EQ(0, ::kill(process->id(), SIGSTOP));
    // QoS 0, as sensors send: the broker has no in-flight bound to hold some of them back.
    for (int k = 0; k < burst; ++k) {
        observer.publish(PREFIX + "/load/" + std::to_string(k), std::to_string(1000 + k), false, 0);
    }
    // The broker passes them on, and a boundary passes: the gateway's first act
    // when it goes on is a cycle, while its reading has the whole burst ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(0, ::kill(process->id(), SIGCONT));
    ASSERT_GE(counterReaches(observer, "cycles", cycles + 3), cycles + 3) << log();
    ASSERT_EQ(0, process->terminate());

    std::vector<std::vector<std::string>> rows = csvRows(simtest::readFile(directory.file("record.csv")));
    ASSERT_GE(rows.size(), 2u);
    std::vector<std::size_t> columns;
    for (int k = 0; k < burst; ++k) {
        auto found = std::find(rows[0].begin(), rows[0].end(), "load." + std::to_string(k));
        ASSERT_NE(rows[0].end(), found);
        columns.push_back(static_cast<std::size_t>(found - rows[0].begin()));
    }
    // The cycle the gateway ran when it went on: the first a stop's length after the one before.
    std::size_t resumed = 0;
    for (std::size_t i = 2; i < rows.size() && resumed == 0; ++i) {
        resumed = std::stod(rows[i][1]) - std::stod(rows[i - 1][1]) > 1.2 ? i : 0;
    }
    ASSERT_NE(0u, resumed) << simtest::readFile(directory.file("record.csv"));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        int applied = 0;
        for (int k = 0; k < burst; ++k) {
            const std::size_t at = columns[static_cast<std::size_t>(k)];
            applied += at < rows[i].size() && rows[i][at] == std::to_string(1000 + k) ? 1 : 0;
        }
        EXPECT_EQ(i == resumed ? burst : 0, applied) << "row " << i << " at " << rows[i][1] << " s";
    }
}

// The broker passes a cycle's outputs on one at a time: the one whose input
// came first, and so waited longest for the boundary, goes first.
TEST_F(LiveBroker, ACyclesOutputsLeaveInTheOrderTheirInputsCame) {
    json config = readJson(directory.file("config.json"));
    const json room = config["instances"][0];
    gateway["inputs"] = json::array();
    gateway["outputs"] = json::array();
    gateway["commands"] = json::array();
    // Outputs bound in room order, inputs sent in another.
    const std::vector<int> rooms = {1, 2, 3, 4};
    const std::vector<int> sent = {4, 2, 3, 1};
    for (int k : rooms) {
        const std::string name = "room" + std::to_string(k);
        if (k > 1) {
            config["instances"].push_back(json::parse(replaced(room.dump(), "room1", name)));
            for (const char* kind : {"sensor.%s.t", "sensor.%s.err", "bus.%s.t", "bus.%s.err"}) {
                char variable[64];
                std::snprintf(variable, sizeof variable, kind, name.c_str());
                config["hostVariables"].push_back({{"name", variable}, {"type", "T_INT"}, {"default", "0"}});
            }
        }
        gateway["inputs"].push_back(
            {{"variable", "sensor." + name + ".t"}, {"topic", "~/" + name + "/temperature"}, {"scale", 10}});
        gateway["outputs"].push_back(
            {{"variable", "bus." + name + ".t"}, {"topic", "~/" + name + "/t"}, {"scale", 0.1}});
    }
    simtest::writeFile(directory.file("config.json"), config.dump());
    // Long, so that the inputs sent back to back almost always share a cycle;
    // split over two, their outputs still come in the same order.
    gateway["period"] = 1;
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    ASSERT_GE(counterReaches(observer, "cycles", 2), 2) << log();
    // Room k gets 20 + k degrees; its output, the calibration of -0.5 applied, 19.5 + k.
    for (int k : sent) {
        observer.publish(PREFIX + "/room" + std::to_string(k) + "/temperature", std::to_string(20 + k));
    }
    for (int k : rooms) {
        const std::string topic = PREFIX + "/room" + std::to_string(k) + "/t";
        const auto carries = [&](const std::string& p) { return near(p, 19.5 + k); };
        ASSERT_NE("<timeout>", observer.waitFor(topic, carries)) << topic << "\n" << log();
    }
    EXPECT_EQ(0, process->terminate());

    const std::vector<std::pair<std::string, std::string>> received = observer.received();
    std::vector<std::size_t> positions;
    for (int k : sent) {
        const std::string topic = PREFIX + "/room" + std::to_string(k) + "/t";
        auto found = std::find_if(received.begin(), received.end(),
                                  [&](const std::pair<std::string, std::string>& message) {
                                      return message.first == topic && near(message.second, 19.5 + k);
                                  });
        positions.push_back(static_cast<std::size_t>(found - received.begin()));
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()))
        << "positions of the outputs of rooms 4, 2, 3, 1: " << positions[0] << ", " << positions[1] << ", "
        << positions[2] << ", " << positions[3];
}

// check while the service runs: its own client id and a clean session, so
// the broker never drops the running gateway for it.
TEST_F(LiveBroker, CheckNeverTakesTheRunningGatewaysSession) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    const long long cycles = counterReaches(observer, "cycles", 1);
    std::vector<std::string> arguments = files();
    arguments.insert(arguments.begin(), "check");
    gwtest::Finished check = gwtest::runGateway(arguments);
    EXPECT_EQ(0, check.exitStatus) << check.out << check.err;
    // Past the gateway's reconnect delay (1 s): a dropped session would have come back by now.
    ASSERT_GE(counterReaches(observer, "cycles", cycles + 20), cycles + 20) << log();
    EXPECT_EQ(0, json::parse(observer.seen(STATUS + "/counters").back())["reconnects"].get<long long>())
        << log();
    EXPECT_EQ(0, process->terminate());
}

// The removal tool reads the status topics first: a running gateway would
// announce everything again, so it is refused, the run named, unless forced;
// and the tool itself never says online or offline for the service.
TEST_F(LiveBroker, RemovingDiscoveryIsRefusedWhileTheGatewayRunsUnlessForced) {
    const std::string announced = PREFIX + "/ha/";
    gateway["discovery"] = {{"prefix", PREFIX + "/ha"}};
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    std::string entity;
    for (int i = 0; i < 1000 && entity.empty(); ++i) { // the announcements follow the connection's run topic
        for (const std::string& topic : observer.topics()) {
            const bool isConfig = topic.size() > 7 && topic.compare(topic.size() - 7, 7, "/config") == 0;
            entity = topic.compare(0, announced.size(), announced) == 0 && isConfig ? topic : entity;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(entity.empty()) << log();
    auto holds = [&](const std::string& topic, int timeoutS) {
        TestClient fresh(broker.port(), "operator", "op-secret", topic);
        return fresh.waitFor(topic, [](const std::string& payload) { return !payload.empty(); }, timeoutS) !=
               "<timeout>";
    };
    std::vector<std::string> arguments = files();
    arguments.push_back("--remove-discovery");

    gwtest::Finished refused = gwtest::runGateway(arguments);
    EXPECT_EQ(1, refused.exitStatus) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("process " + std::to_string(process->id()) + ")")) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("--force")) << refused.err;
    EXPECT_TRUE(holds(entity, 5));

    arguments.push_back("--force");
    gwtest::Finished forced = gwtest::runGateway(arguments);
    EXPECT_EQ(0, forced.exitStatus) << forced.err;
    EXPECT_FALSE(holds(entity, 1));
    const std::vector<std::string> status = observer.seen(STATUS);
    EXPECT_EQ(0, std::count(status.begin(), status.end(), "offline")) << log();
    EXPECT_EQ("online", status.back());

    EXPECT_EQ(0, process->terminate());
    arguments.pop_back();
    gwtest::Finished stopped = gwtest::runGateway(arguments);
    EXPECT_EQ(0, stopped.exitStatus) << stopped.err;
}

// A broker that holds the connection but answers nothing: past the bound the
// messages are dropped and counted, and the log says so once, not per message.
TEST_F(LiveBroker, PastTheOutgoingBoundMessagesAreDroppedCountedAndSaidOnce) {
    korvanegw::BrokerSettings settings;
    settings.port = broker.port();
    settings.clientId = "bound-under-test";
    settings.username = "gateway";
    settings.persistentSession = false;
    settings.sayStatus = false; // nothing of its own in flight
    korvanegw::Log log;
    korvanegw::MqttClient client(settings, "gw-secret", STATUS, {}, {}, log);
    client.limitOutgoing(5);
    client.start();
    for (int i = 0; i < 1000 && !client.connected(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(client.connected());
    broker.pause();
    testing::internal::CaptureStderr();
    int taken = 0;
    for (int i = 0; i < 20; ++i) {
        taken += client.publish(OUTPUT, std::to_string(i), 1, false) ? 1 : 0;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    broker.resume();
    EXPECT_EQ(5, taken);
    EXPECT_EQ(15, client.dropped());
    const std::string line = "dropped a message on " + OUTPUT + ": the broker has not yet taken the 5 messages";
    EXPECT_NE(std::string::npos, said.find(line)) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
    // Once the broker answers, the bound frees again.
    bool sent = false;
    for (int i = 0; i < 1000 && !sent; ++i) {
        sent = client.publish(OUTPUT, "again", 1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(sent);
    client.stop(2000);
}

} // namespace
