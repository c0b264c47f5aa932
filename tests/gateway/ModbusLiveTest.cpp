// korvane-gateway's Modbus server against Debian's mbpoll, beside a real mosquitto on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

// The fixture writes this prefix into the gateway's topicPrefix, and topics configured as
// "~/room1/manual" are expected under it, so the constants below and the configuration have to
// change together.
const std::string PREFIX = "korvane/m";
const std::string STATUS = PREFIX + "/status";
const std::string MANUAL = PREFIX + "/room1/manual";

// exitStatus stays -1 when the pipe could not be opened or the shell was ended by a signal, so a
// check against 0 fails in both cases.
struct Polled {
    int exitStatus = -1;
    std::string out;
    std::vector<std::string> values; // what mbpoll printed after each "[N]:"
};

// One mbpoll request on loopback, 0-based addresses; bounded by timeout(1).
Polled mbpoll(int port, const std::string& arguments) {
    // Here -0 makes addresses start at 0, -1 polls once and -o 1 gives up on an answer after one
    // second. The caller's arguments end with the host, followed by any values to write. Folding
    // stderr into stdout lets a test search for mbpoll's error text in out.
    const std::string command = "timeout 10 mbpoll -m tcp -a 1 -0 -1 -o 1 -p " + std::to_string(port) + " " +
                                arguments + " 2>&1";
    Polled polled;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return polled;
    }
    char buffer[4096];
    // fread puts no terminator in the buffer, so exactly n bytes are appended; 0 means the command
    // closed its end.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        polled.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    polled.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(polled.out);
    for (std::string line; std::getline(lines, line);) {
        // A line such as "[0]: 65531 (-5)" yields "65531 (-5)": the text after "]:" without
        // leading blanks. Banner and error lines do not start with a bracket and stay in out
        // alone. If only blanks follow the mark, find_first_not_of gives npos and erase leaves an
        // empty value.
        const std::size_t mark = line.find("]:");
        if (!line.empty() && line[0] == '[' && mark != std::string::npos) {
            std::string value = line.substr(mark + 2);
            value.erase(0, value.find_first_not_of(" \t"));
            polled.values.push_back(value);
        }
    }
    return polled;
}

// A pymodbus (or plain socket) field device from tests/gateway/modbus_device.py, ended by its process id.
class FieldDevice {
public:
    // Blocks until the script accepts a connection, so a gateway started afterwards finds the
    // device already listening. The values, such as "0=215", are passed to the script unchanged
    // after the port and mode.
    FieldDevice(int port, const std::string& mode, const std::vector<std::string>& values = {}) {
        std::vector<std::string> arguments = {"/usr/bin/python3", KORVANE_MODBUS_DEVICE_SCRIPT, std::to_string(port),
                                              mode};
        arguments.insert(arguments.end(), values.begin(), values.end());
        pid = ::fork();
        if (pid == 0) {
            // These pointers borrow the strings in arguments, which the child holds as its own
            // copy after the fork. execv returns only on failure, and _exit then ends the child
            // without running the test process's exit handlers.
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(&argument[0]);
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Listening once a connection is accepted; at most ten seconds.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // A fresh socket for each attempt, because one whose connect has failed cannot be
            // reused portably. 200 attempts with 50 ms pauses make up the ten seconds.
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (up) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Records a failure instead of throwing: a constructor that throws gets no destructor
        // call, and the child would be left running.
        ADD_FAILURE() << "the " << mode << " device on port " << port << " did not start";
    }
    ~FieldDevice() {
        // The guard matters after a failed fork, as kill(-1) would signal every process the user
        // may signal. Waiting reaps the child, so it has let go of its port before a test starts
        // another device there.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    FieldDevice(const FieldDevice&) = delete;
    FieldDevice& operator=(const FieldDevice&) = delete;

private:
    pid_t pid = -1;
};

// Describes one read-only input register entry. "big" sends the high word first: 160 as uint32 is
// 0x0000 0x00A0, and "little" swaps the two words. The scale turns the variable's number into the
// served one, so -5 with 0.1 reads as -0.5.
json reg(const char* variable, int address, const char* type, const char* order, double scale = 1) {
    return {{"variable", variable}, {"table", "input"}, {"address", address},
            {"type", type},         {"wordOrder", order}, {"scale", scale}};
}

// The constructor prepares the broker, the files and a default gateway configuration held as JSON.
// A test edits that JSON first and then calls start(), which writes it out and launches the
// process.
class ModbusLive : public ::testing::Test {
protected:
    ModbusLive()
        : broker(directory.path(), {{"gateway", "gw-secret", {"topic readwrite korvane/#"}},
                                    {"operator", "op-secret", {"topic readwrite korvane/#"}}}),
          modbusPort(gwtest::freeLoopbackPort()) {
        // Tests that need other settings rewrite this copy before start(), leaving the example
        // itself untouched.
        json config = json::parse(simtest::readFile(simtest::examplePath("default-config.json")));
        config.erase("$schema");
        simtest::writeFile(directory.file("config.json"), config.dump());
        // The password is the file's first line. The mode is narrowed to the owner because the
        // password reader refuses files that group or others can open.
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
        // The input registers fill addresses 0 to 29 without a gap, since 32-bit types take two
        // words and 64-bit types four. The last entry names no table and is reached as holding
        // register 0. The two scales mirror each other: 21.5 on the topic is stored as 21.5 × 10 =
        // 215, and the register shows 215 × 0.1 = 21.5 again.
        gateway = {{"broker",
                    {{"port", broker.port()},
                     {"clientId", "gw-modbus"},
                     {"username", "gateway"},
                     {"passwordFile", "gw.pass"}}},
                   {"topicPrefix", PREFIX},
                   {"period", 0.1},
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
        // The JSON is written here, at the moment of the call, so later changes to gateway do not
        // reach the running process. The observer has to be connected already, as its first
        // counters message is the sign that the gateway is ready.
        simtest::writeFile(directory.file("gateway.json"), gateway.dump());
        std::vector<std::string> arguments = {"--config",  directory.file("config.json"),
                                              "--gateway", directory.file("gateway.json"),
                                              "--library", simtest::libraryPath()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::unique_ptr<GatewayProcess> process(new GatewayProcess(arguments, directory.file("gateway.err")));
        // A non-fatal check, because GoogleTest's ASSERT macros work only in functions returning
        // void. After a timeout the test goes on, with the gateway's log in the failure text.
        EXPECT_NE("<timeout>", observer.waitFor(STATUS + "/counters", [](const std::string&) { return true; }))
            << log();
        return process;
    }

    // Waits for a counters message in which the named counter has reached least, then returns its
    // value, or -1 on timeout so that a caller's lower bound fails. A least of 0 accepts the first
    // message looked at. A name the payload lacks reads as null, and get throws on it.
    long long modbusCounter(TestClient& observer, const std::string& name, long long least) {
        std::string found = observer.waitFor(STATUS + "/counters", [&](const std::string& payload) {
            return json::parse(payload)["modbus"][name].get<long long>() >= least;
        });
        return found == "<timeout>" ? -1 : json::parse(found)["modbus"][name].get<long long>();
    }

    // Read afresh at each call, so a failure message shows what the gateway has written up to
    // then.
    std::string log() { return simtest::readFile(directory.file("gateway.err")); }

    // Members are built in this order and destroyed in reverse: the broker writes its files into
    // the directory, so the directory has to come first and outlive it.
    simtest::TemporaryDirectory directory;
    MosquittoBroker broker;
    int modbusPort;
    json gateway;
};

// Reads each register of the fixture's default map once, then provokes two address refusals, and
// compares the gateway's own counters with what was sent.
TEST_F(ModbusLive, MbpollReadsEveryTypeInEveryWordOrder) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    // In the arguments, -t 3 is an input register, -t 4 a holding register, -r the address and -c
    // the number of values. With -B mbpoll takes the high word first, so it is given for "big"
    // entries and left out for "little" ones. The 64-bit values are read as four hex words, which
    // shows the order directly: -5 ends in 0xFFFB, so that word comes last in big order and first
    // in little.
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
    // Each row is a request and a connection of its own, and thirteen rows give the thirteen
    // served requests expected below.
    for (const auto& read : reads) {
        Polled polled = mbpoll(modbusPort, std::string(read.arguments) + " 127.0.0.1");
        EXPECT_EQ(0, polled.exitStatus) << read.arguments << "\n" << polled.out;
        EXPECT_EQ(read.values, polled.values) << read.arguments << "\n" << polled.out;
    }
    // Half of a 32-bit value, and an address nothing is bound to.
    EXPECT_NE(std::string::npos, mbpoll(modbusPort, "-t 3 -r 1 127.0.0.1").out.find("Illegal data address"));
    // The last input entry starts at 26 and takes four words, up to 29, which makes 30 the first
    // unbound address.
    EXPECT_NE(std::string::npos, mbpoll(modbusPort, "-t 3 -r 30 127.0.0.1").out.find("Illegal data address"));
    // Waiting for the counts is needed because they are published periodically and may trail the
    // last answer.
    EXPECT_GE(modbusCounter(observer, "refusedAddress", 2), 2);
    EXPECT_GE(modbusCounter(observer, "served", 13), 13);
    EXPECT_EQ(0, process->terminate());
}

// Follows one value from a Modbus write to the MQTT topic, back through a Modbus read and into the
// CSV record, and checks that refused values leave no trace in any of them.
TEST_F(ModbusLive, ACommandWrittenByModbusComesBackOnMqttAndInTheRecord) {
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer, {"--record", directory.file("record.csv")});
    // A number after the host makes mbpoll write instead of read; here it writes two registers as
    // one float.
    Polled written = mbpoll(modbusPort, "-t 4:float -B -r 0 127.0.0.1 21.5");
    EXPECT_EQ(0, written.exitStatus) << written.out;
    EXPECT_EQ("21.5", observer.waitForPayload(MANUAL, "21.5")) << log();
    Polled back = mbpoll(modbusPort, "-t 4:float -B -r 0 127.0.0.1");
    EXPECT_EQ(std::vector<std::string>{"21.5"}, back.values) << back.out;
    // Past the command's max, and off its step: refused as MQTT refuses them, the value kept.
    for (const char* value : {"40", "21.7"}) {
        // 40 lies above the max of 35, and 21.7 falls between the steps 21.5 and 22.
        Polled refused = mbpoll(modbusPort, std::string("-t 4:float -B -r 0 127.0.0.1 ") + value);
        EXPECT_NE(0, refused.exitStatus) << refused.out;
        EXPECT_NE(std::string::npos, refused.out.find("Illegal data value")) << value << "\n" << refused.out;
    }
    EXPECT_GE(modbusCounter(observer, "refusedValue", 2), 2);
    // Read again after both refusals: the earlier accepted value has to be still in place.
    EXPECT_EQ(std::vector<std::string>{"21.5"}, mbpoll(modbusPort, "-t 4:float -B -r 0 127.0.0.1").values);
    // The process has to end before the record is opened, so that the file is complete.
    EXPECT_EQ(0, process->terminate());

    std::istringstream record(simtest::readFile(directory.file("record.csv")));
    std::string header;
    std::getline(record, header);
    std::vector<std::string> columns;
    std::istringstream cells(header);
    for (std::string cell; std::getline(cells, cell, ',');) {
        columns.push_back(cell);
    }
    // A missing column gives the distance to end(), which equals columns.size(). The assertion
    // then stops the test before the index is used.
    const std::size_t manual = std::find(columns.begin(), columns.end(), "room1.manual.t") - columns.begin();
    ASSERT_LT(manual, columns.size()) << header;
    // Collects the column's non-empty cells over the whole run. Exactly one is expected, so a
    // repeated entry or a recorded refusal would fail the comparison.
    std::vector<std::string> written215;
    for (std::string line; std::getline(record, line);) {
        std::vector<std::string> row;
        // getline reports no empty field after a final comma. The added comma keeps it: "a," would
        // give one cell, "a,," gives two.
        std::istringstream rowCells(line + ",");
        for (std::string cell; std::getline(rowCells, cell, ',');) {
            row.push_back(cell);
        }
        if (manual < row.size() && !row[manual].empty()) {
            written215.push_back(row[manual]);
        }
    }
    // The record holds the variable's own number, 21.5 × 10, not the value as it was written over
    // Modbus.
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
    // Checked after the refusal has been counted, when a request that had slipped through would
    // show.
    EXPECT_EQ(0, modbusCounter(observer, "served", 0));
    EXPECT_EQ(0, process->terminate());
    // Looked up after the process has ended, when its error output is complete.
    EXPECT_NE(std::string::npos, log().find("not on the allow-list")) << log();
}

// Runs four devices that answer, stay silent, return an exception and reset the connection, and
// reads the outcome of all four through the gateway's own Modbus server.
TEST_F(ModbusLive, FieldDevicesDriveInputsAndThoseThatFailSetTheirErrorCodes) {
    // Has to happen before start(), which hands this file to the gateway. The sums expected below,
    // such as 224, hold with this default at 0.
    json config = json::parse(simtest::readFile(directory.file("config.json")));
    config["instances"][0]["variableGroups"]["settings"]["setting.t.smooth"]["default"] = "0";
    simtest::writeFile(directory.file("config.json"), config.dump());
    const int answering = gwtest::freeLoopbackPort(), silent = gwtest::freeLoopbackPort(),
              refusing = gwtest::freeLoopbackPort(), resetting = gwtest::freeLoopbackPort();
    // Builds a device with one point at address 0. staleAfter is five times the period, so one
    // missed poll is not enough: the error code is written to the error variable only after the
    // point has gone without a good answer for that long.
    auto device = [](int port, const char* variable, const char* error, int code) {
        return json{{"host", "127.0.0.1"},
                    {"port", port},
                    {"period", 0.1},
                    {"timeout", 0.1},
                    {"points",
                     {{{"variable", variable},
                       {"address", 0},
                       {"staleAfter", 0.5},
                       {"errorVariable", error},
                       {"errorCode", code}}}}};
    };
    gateway["broker"]["reconnect"] = {{"minDelay", 1}, {"maxDelay", 1}};
    // Each device has its own error variable and code, so a code landing in the wrong place shows.
    // The third uses room1.calib as its error variable, which feeds its code into the temperature
    // sum.
    gateway["modbus"]["devices"] = {device(answering, "sensor.room1.t", "sensor.room1.err", 7),
                                    device(silent, "room1.smooth", "room1.manual.err", 8),
                                    device(refusing, "room1.t.in", "room1.calib", 9),
                                    device(resetting, "room1.t.out", "room1.err.mode", 2)};
    // Replaces the fixture's map. Five neighbouring addresses let a single request fetch the whole
    // outcome at once.
    gateway["modbus"]["server"]["registers"] = {reg("bus.room1.t", 0, "int16", "big"),
                                                reg("sensor.room1.err", 1, "int16", "big"),
                                                reg("room1.manual.err", 2, "int16", "big"),
                                                reg("room1.calib", 3, "int16", "big"),
                                                reg("room1.err.mode", 4, "int16", "big")};
    // Held by pointer because the test stops and restarts this device, while the other three run
    // to the end. "0=215" puts 215 at address 0.
    std::unique_ptr<FieldDevice> meter(new FieldDevice(answering, "answer", {"0=215"}));
    FieldDevice mute(silent, "silent"), refuser(refusing, "exception", {"0=1"}), resetter(resetting, "reset");
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer);
    // Polls up to 50 times with 100 ms pauses, since codes and values settle only after some
    // cycles. It returns the last values read, so a failed comparison shows what was really there.
    auto readsBack = [&](const char* range, const std::vector<std::string>& want) {
        Polled polled;
        for (int attempt = 0; attempt < 50 && polled.values != want; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            polled = mbpoll(modbusPort, std::string("-t 3 ") + range + " 127.0.0.1");
        }
        return polled.values;
    };
    // The three failing devices' codes past staleAfter; the meter's 21.5 °C plus the calibration,
    // which the refusing device's code 9 (0.9 °C) took the place of.
    const std::vector<std::string> running = {"224", "0", "8", "9", "2"};
    // All five values have to match in the same poll: 215 + 9 = 224, no error for the meter, then
    // the codes 8, 9 and 2.
    EXPECT_EQ(running, readsBack("-r 0 -c 5", running)) << log();
    EXPECT_GE(modbusCounter(observer, "deviceTimeouts", 2), 2);
    EXPECT_GE(modbusCounter(observer, "deviceExceptions", 1), 1);
    EXPECT_GE(modbusCounter(observer, "devicePolls", 1), 1);
    // The meter goes away: its input goes stale; back, with a reconnect, it is fresh again.
    meter.reset();
    // Address 1 is the meter's error variable, which changes from 0 to 7 once its last good answer
    // is too old.
    EXPECT_EQ(std::vector<std::string>{"7"}, readsBack("-r 1", {"7"})) << log();
    // It has to come back on the same port, the one in the gateway's configuration.
    meter.reset(new FieldDevice(answering, "answer", {"0=215"}));
    EXPECT_EQ(std::vector<std::string>{"0"}, readsBack("-r 1", {"0"})) << log();
    EXPECT_EQ(0, process->terminate());
}

// Makes a live run with a command and a device failure, turns its record into a scenario and lets
// the simulator replay it against that same record.
TEST_F(ModbusLive, TheRecordOfAModbusRunReplaysOnTheDeskAsItRanLive) {
    json config = json::parse(simtest::readFile(directory.file("config.json")));
    config["instances"][0]["variableGroups"]["settings"]["setting.t.smooth"]["default"] = "0";
    simtest::writeFile(directory.file("config.json"), config.dump());
    const int meterPort = gwtest::freeLoopbackPort();
    // No scale is given, so the topics carry the variables' own numbers: the payload 210 is 215
    // from the meter plus the starting calibration of -5.
    gateway["outputs"] = {{{"variable", "bus.room1.t"}, {"topic", "~/room1/t"}},
                          {{"variable", "bus.room1.err"}, {"topic", "~/room1/err"}}};
    // This command entry also sets the limits for a Modbus write to the variable. The register
    // below has no scale, so writing 12 means 1.2 in the command's units, inside -5 to 5 and on
    // the 0.1 step.
    gateway["commands"].push_back({{"variable", "room1.calib"},
                                   {"topic", "~/room1/calibration"},
                                   {"scale", 10},
                                   {"min", -5},
                                   {"max", 5},
                                   {"step", 0.1}});
    gateway["modbus"]["server"]["registers"] = {reg("bus.room1.t", 0, "int16", "big"),
                                                {{"variable", "room1.calib"}, {"address", 2}, {"type", "int16"}}};
    gateway["modbus"]["devices"] = {{{"host", "127.0.0.1"},
                                     {"port", meterPort},
                                     {"period", 0.1},
                                     {"timeout", 0.1},
                                     {"points",
                                      {{{"variable", "sensor.room1.t"},
                                        {"address", 0},
                                        {"staleAfter", 0.4},
                                        {"errorVariable", "sensor.room1.err"},
                                        {"errorCode", 7}}}}}};
    std::unique_ptr<FieldDevice> meter(new FieldDevice(meterPort, "answer", {"0=215"}));
    TestClient observer(broker.port(), "operator", "op-secret", "korvane/#");
    auto process = start(observer, {"--record", directory.file("record.csv")});
    // Waits for the undisturbed value first, so the record holds cycles from before the command as
    // well as after it.
    EXPECT_NE("<timeout>", observer.waitFor(PREFIX + "/room1/t", [](const std::string& p) { return p == "210"; }))
        << log();
    // The calibration by Modbus, then the meter away: a command and a stale code in the record.
    EXPECT_EQ(0, mbpoll(modbusPort, "-t 4 -r 2 127.0.0.1 12").exitStatus);
    // 215 + 12 = 227 shows that the write has reached the control cycle before the meter is taken
    // away.
    EXPECT_EQ("227", observer.waitForPayload(PREFIX + "/room1/t", "227")) << log();
    meter.reset();
    EXPECT_EQ("7", observer.waitForPayload(PREFIX + "/room1/err", "7")) << log();
    // Ends the gateway first, because both the script and the comparison read the finished record.
    EXPECT_EQ(0, process->terminate());

    const std::string scenario = directory.file("replay.json");
    // runShell throws if the script fails, so the comparison never runs on a missing scenario.
    gwtest::runShell(std::string(KORVANE_SOURCE_DIR) + "/scripts/record-scenario --config " +
                     directory.file("config.json") + " --gateway " + directory.file("gateway.json") + " --record " +
                     directory.file("record.csv") + " " + scenario);
    simtest::ProcessResult diff = simtest::runSimulator({"diff", "--library", simtest::libraryPath(), "--scenario",
                                                         scenario, "--reference", directory.file("record.csv")});
    // The exit status and the closing sentence are both checked, which ties success to an actual
    // comparison of the recorded variables.
    EXPECT_EQ(0, diff.exitStatus) << diff.out << diff.err << simtest::readFile(directory.file("record.csv"));
    EXPECT_NE(std::string::npos, diff.out.find("every recorded variable is within its tolerance")) << diff.out;
}

// Needs neither broker nor running server: the map command works from the two example files alone.
TEST(ModbusMap, TheMapPrintsAsATableAndAsCsvWithItsAddressForm) {
    const std::vector<std::string> files = {"--config", simtest::examplePath("default-config.json"), "--gateway",
                                            simtest::examplePath("default-modbus-gateway.json")};
    std::vector<std::string> arguments = {"map"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    gwtest::Finished table = gwtest::runGateway(arguments);
    EXPECT_EQ(0, table.exitStatus) << table.err;
    EXPECT_NE(std::string::npos, table.out.find("address: 0-based, as on the wire")) << table.out;
    // The comparison includes the column padding. Wire address 0 of a holding register appears as
    // 400001 in the documentation form, which counts from 1.
    EXPECT_NE(std::string::npos,
              table.out.find("0        400001    holding   float32  2      big         0.1    0       °C      "
                             "read-write  room1.manual.t"))
        << table.out;
    // The second run repeats the same arguments with this one added, so both outputs describe the
    // same map.
    arguments.push_back("--csv");
    gwtest::Finished csv = gwtest::runGateway(arguments);
    EXPECT_EQ(0, csv.exitStatus) << csv.err;
    std::istringstream lines(csv.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    // The header and six registers. The assertion is fatal because rows are indexed below.
    ASSERT_EQ(7u, rows.size()) << csv.out;
    EXPECT_EQ("address,document,register,type,words,word order,scale,offset,unit,access,variable,description", rows[0]);
    // Address 0 appears again, now as 300001: input and holding registers are numbered separately.
    EXPECT_EQ("0,300001,input,float32,2,big,0.1,0,°C,read,bus.room1.t,Room 1 temperature", rows[4]);
}

} // namespace
