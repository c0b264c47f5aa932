// korvane-gateway's Modbus server against Debian's mbpoll, beside a real mosquitto on loopback.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GatewayProcess.h"
#include "MosquittoBroker.h"
#include "SimulatorProcess.h"
#include "TestClient.h"

namespace {

using gwtest::GatewayProcess;
using gwtest::MosquittoBroker;
using gwtest::TestClient;
using nlohmann::json;

const std::string PREFIX = "korvane/m";
const std::string STATUS = PREFIX + "/status";
const std::string MANUAL = PREFIX + "/room1/manual";

struct Polled {
    int exitStatus = -1;
    std::string out;
    std::vector<std::string> values; // what mbpoll printed after each "[N]:"
};

// One mbpoll request on loopback, 0-based addresses; bounded by timeout(1).
Polled mbpoll(int port, const std::string& arguments) {
    const std::string command = "timeout 10 mbpoll -m tcp -a 1 -0 -1 -o 1 -p " + std::to_string(port) + " " +
                                arguments + " 2>&1";
    Polled polled;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return polled;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        polled.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    polled.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(polled.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t mark = line.find("]:");
        if (!line.empty() && line[0] == '[' && mark != std::string::npos) {
            std::string value = line.substr(mark + 2);
            value.erase(0, value.find_first_not_of(" \t"));
            polled.values.push_back(value);
        }
    }
    return polled;
}

json reg(const char* variable, int address, const char* type, const char* order, double scale = 1) {
    return {{"variable", variable}, {"table", "input"}, {"address", address},
            {"type", type},         {"wordOrder", order}, {"scale", scale}};
}

class ModbusLive : public ::testing::Test {
protected:
    ModbusLive()
        : broker(directory.path(), {{"gateway", "gw-secret", {"topic readwrite korvane/#"}},
                                    {"operator", "op-secret", {"topic readwrite korvane/#"}}}),
          modbusPort(gwtest::freeLoopbackPort()) {
        json config = json::parse(simtest::readFile(simtest::examplePath("default-config.json")));
        config.erase("$schema");
        simtest::writeFile(directory.file("config.json"), config.dump());
        simtest::writeFile(directory.file("gw.pass"), "gw-secret\n");
        ::chmod(directory.file("gw.pass").c_str(), 0600);
        // room1.calib starts at -5, room1.manual.t at 160: one signed and one unsigned value in every form.
        json registers = {reg("room1.calib", 0, "int16", "big"),
                          reg("room1.calib", 1, "int32", "big"),
                          reg("room1.calib", 3, "int32", "little"),
                          reg("room1.calib", 5, "float32", "big", 0.1),
                          reg("room1.calib", 7, "float32", "little", 0.1),
                          reg("room1.manual.t", 9, "uint16", "big"),
                          reg("room1.manual.t", 10, "uint32", "big"),
                          reg("room1.manual.t", 12, "uint32", "little"),
                          reg("room1.calib", 14, "int64", "big"),
                          reg("room1.calib", 18, "int64", "little"),
                          reg("room1.manual.t", 22, "uint64", "big"),
                          reg("room1.manual.t", 26, "uint64", "little"),
                          {{"variable", "room1.manual.t"}, {"address", 0}, {"type", "float32"}, {"scale", 0.1}}};
        gateway = {{"broker",
                    {{"port", broker.port()},
                     {"clientId", "gw-modbus"},
                     {"username", "gateway"},
                     {"passwordFile", "gw.pass"}}},
                   {"topicPrefix", PREFIX},
                   {"period", 100},
                   {"status", {{"every", 0.2}}},
                   {"commands",
                    {{{"variable", "room1.manual.t"},
                      {"topic", "~/room1/manual"},
                      {"scale", 10},
                      {"min", 5},
                      {"max", 35},
                      {"step", 0.5}}}},
                   {"modbus", {{"server", {{"port", modbusPort}, {"registers", registers}}}}}};
    }

    // Runs once the first cycle's registers are served (its counters published after them).
    std::unique_ptr<GatewayProcess> start(TestClient& observer, std::vector<std::string> extra = {}) {
        simtest::writeFile(directory.file("gateway.json"), gateway.dump());
        std::vector<std::string> arguments = {"--config",  directory.file("config.json"),
                                              "--gateway", directory.file("gateway.json"),
                                              "--library", simtest::libraryPath()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::unique_ptr<GatewayProcess> process(new GatewayProcess(arguments, directory.file("gateway.err")));
        EXPECT_NE("<timeout>", observer.waitFor(STATUS + "/counters", [](const std::string&) { return true; }))
            << log();
        return process;
    }

    long long modbusCounter(TestClient& observer, const std::string& name, long long least) {
        std::string found = observer.waitFor(STATUS + "/counters", [&](const std::string& payload) {
            return json::parse(payload)["modbus"][name].get<long long>() >= least;
        });
        return found == "<timeout>" ? -1 : json::parse(found)["modbus"][name].get<long long>();
    }

    std::string log() { return simtest::readFile(directory.file("gateway.err")); }

    simtest::TemporaryDirectory directory;
    MosquittoBroker broker;
    int modbusPort;
    json gateway;
};

TEST_F(ModbusLive, MbpollReadsEveryTypeInEveryWordOrder) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    const struct {
        const char* arguments;
        std::vector<std::string> values;
    } reads[] = {
        {"-t 3 -r 0", {"65531 (-5)"}}, // mbpoll shows a 16-bit register unsigned, then signed
        {"-t 3:int -B -r 1", {"-5"}},
        {"-t 3:int -r 3", {"-5"}},
        {"-t 3:float -B -r 5", {"-0.5"}},
        {"-t 3:float -r 7", {"-0.5"}},
        {"-t 3 -r 9", {"160"}},
        {"-t 3:hex -r 10 -c 2", {"0x0000", "0x00A0"}},
        {"-t 3:hex -r 12 -c 2", {"0x00A0", "0x0000"}},
        {"-t 3:hex -r 14 -c 4", {"0xFFFF", "0xFFFF", "0xFFFF", "0xFFFB"}},
        {"-t 3:hex -r 18 -c 4", {"0xFFFB", "0xFFFF", "0xFFFF", "0xFFFF"}},
        {"-t 3:hex -r 22 -c 4", {"0x0000", "0x0000", "0x0000", "0x00A0"}},
        {"-t 3:hex -r 26 -c 4", {"0x00A0", "0x0000", "0x0000", "0x0000"}},
        {"-t 4:float -B -r 0", {"16"}},
    };
    for (const auto& read : reads) {
        Polled polled = mbpoll(modbusPort, std::string(read.arguments) + " 127.0.0.1");
        EXPECT_EQ(0, polled.exitStatus) << read.arguments << "\n" << polled.out;
        EXPECT_EQ(read.values, polled.values) << read.arguments << "\n" << polled.out;
    }
    // Half of a 32-bit value, and an address nothing is bound to.
    EXPECT_NE(std::string::npos, mbpoll(modbusPort, "-t 3 -r 1 127.0.0.1").out.find("Illegal data address"));
    EXPECT_NE(std::string::npos, mbpoll(modbusPort, "-t 3 -r 30 127.0.0.1").out.find("Illegal data address"));
    EXPECT_GE(modbusCounter(observer, "refusedAddress", 2), 2);
    EXPECT_GE(modbusCounter(observer, "served", 13), 13);
    EXPECT_EQ(0, process->terminate());
}

TEST_F(ModbusLive, ACommandWrittenByModbusComesBackOnMqttAndInTheRecord) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer, {"--record", directory.file("record.csv")});
    Polled written = mbpoll(modbusPort, "-t 4:float -B -r 0 127.0.0.1 21.5");
    EXPECT_EQ(0, written.exitStatus) << written.out;
    EXPECT_EQ("21.5", observer.waitForPayload(MANUAL, "21.5")) << log();
    Polled back = mbpoll(modbusPort, "-t 4:float -B -r 0 127.0.0.1");
    EXPECT_EQ(std::vector<std::string>{"21.5"}, back.values) << back.out;
    // Past the command's max, and off its step: refused as MQTT refuses them, the value kept.
    for (const char* value : {"40", "21.7"}) {
        Polled refused = mbpoll(modbusPort, std::string("-t 4:float -B -r 0 127.0.0.1 ") + value);
        EXPECT_NE(0, refused.exitStatus) << refused.out;
        EXPECT_NE(std::string::npos, refused.out.find("Illegal data value")) << value << "\n" << refused.out;
    }
    EXPECT_GE(modbusCounter(observer, "refusedValue", 2), 2);
    EXPECT_EQ(std::vector<std::string>{"21.5"}, mbpoll(modbusPort, "-t 4:float -B -r 0 127.0.0.1").values);
    EXPECT_EQ(0, process->terminate());

    std::istringstream record(simtest::readFile(directory.file("record.csv")));
    std::string header;
    std::getline(record, header);
    std::vector<std::string> columns;
    std::istringstream cells(header);
    for (std::string cell; std::getline(cells, cell, ',');) {
        columns.push_back(cell);
    }
    const std::size_t manual = std::find(columns.begin(), columns.end(), "room1.manual.t") - columns.begin();
    ASSERT_LT(manual, columns.size()) << header;
    std::vector<std::string> written215;
    for (std::string line; std::getline(record, line);) {
        std::vector<std::string> row;
        std::istringstream rowCells(line + ",");
        for (std::string cell; std::getline(rowCells, cell, ',');) {
            row.push_back(cell);
        }
        if (manual < row.size() && !row[manual].empty()) {
            written215.push_back(row[manual]);
        }
    }
    EXPECT_EQ(std::vector<std::string>{"215"}, written215) << simtest::readFile(directory.file("record.csv"));
}

TEST_F(ModbusLive, AClientOffTheAllowListIsRefusedAtAccept) {
    gateway["modbus"]["server"]["allow"] = {"127.0.0.2/32"};
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    Polled polled = mbpoll(modbusPort, "-t 3 -r 0 127.0.0.1");
    EXPECT_NE(0, polled.exitStatus) << polled.out;
    EXPECT_TRUE(polled.values.empty()) << polled.out;
    EXPECT_GE(modbusCounter(observer, "refusedClients", 1), 1);
    EXPECT_EQ(0, modbusCounter(observer, "served", 0));
    EXPECT_EQ(0, process->terminate());
    EXPECT_NE(std::string::npos, log().find("not on the allow-list")) << log();
}

} // namespace
