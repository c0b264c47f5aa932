// korvane-gateway: the plug-in live on a Linux gateway, its variables bound
// to MQTT topics, cycled in real time.
#include <atomic>
#include <csignal>
#include <iostream>
#include <utility>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "gateway/Gateway.h"
#include "gateway/GatewayFile.h"
#include "gateway/Log.h"
#include "gateway/PasswordFile.h"
#include "gateway/RegisterTable.h"
#include "hostkit/BuildIdentity.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RegularFile.h"

using namespace korvanegw;
using korvanekit::InputError;
using korvanekit::OutputError;

namespace {

// Set by the signal handler and passed to Gateway::run; atomic, since the handler may interrupt
// any thread at any point.
std::atomic<bool> stopRequested(false);

// A newer gateway with the same status topic took over: restarting would only take it back.
constexpr int EXIT_TWIN = 3;

extern "C" void onStopSignal(int) { stopRequested = true; }

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the cycle's sleep ends at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A write to a connection the other end has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
}

// CLI11 writes into these fields while it parses, so the one object serves the main command and
// both subcommands. An empty text means the option was not given.
struct Options {
    std::string config;
    std::string gateway;
    std::string library;
    std::string broker;
    std::string record;
    long long recordLimitMb = 64;
};

// HOST:PORT, or [IPV6]:PORT.
void overrideBroker(const std::string& text, BrokerSettings& broker) {
    // The last colon parts host from port, so an IPv6 address keeps its own: [::1]:1883 gives
    // [::1] and 1883, and the brackets are then cut to leave ::1.
    std::size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
    char* end = nullptr;
    // strtol leaves end at the first character it could not use, so 1883x is refused. With an
    // empty port end stays null, which is why port.empty() is tested before *end. A number too big
    // for long comes back as the largest long and fails the range test.
    long number = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
    if (host.empty() || port.empty() || *end != '\0' || number < 1 || number > 65535) {
        throw korvanekit::InputError("--broker " + text + ": give HOST:PORT with a port from 1 to 65535");
    }
    broker.host = host;
    broker.port = static_cast<int>(number);
}

struct Loaded {
    korvanekit::LoadedConfig config;
    GatewayFile file;
    std::string password;
};

// Reads in an order that matters: the configuration first, because the gateway file is read
// against it, then the broker override, which replaces host and port and leaves the user, the
// password file and TLS as the file has them. A refused file throws from here, before the library
// is opened.
void load(const Options& options, Loaded& loaded) {
    {
        // The inner block destroys this document before the next file is parsed, so the two are
        // not held in memory together.
        korvanekit::JsonDocument document = korvanekit::JsonDocument::fromFile(options.config);
        loaded.config = korvanekit::loadConfig(document);
    }
    korvanekit::JsonDocument document = korvanekit::JsonDocument::fromFile(options.gateway);
    loaded.file = loadGatewayFile(document, loaded.config);
    if (!options.broker.empty()) {
        overrideBroker(options.broker, loaded.file.broker);
    }
    if (!loaded.file.broker.passwordFile.empty()) {
        loaded.password = readPasswordFile(loaded.file.broker.passwordFile);
    }
    // The library reads these at each connect and says only that an argument is wrong: checked here,
    // where the path can be named and a restart would not mend it.
    if (const auto& tls = loaded.file.broker.tls) {
        // make_pair turns literals of different lengths into const char*, so the three pairs have
        // one type, as a braced list in a for needs. Each path given is opened and closed again at
        // once; an empty one is skipped.
        for (const auto& file : {std::make_pair(tls->caFile, "the CA file"),
                                 std::make_pair(tls->certFile, "the certificate file"),
                                 std::make_pair(tls->keyFile, "the key file")}) {
            if (!file.first.empty()) {
                ::close(korvanekit::openRegularFile(file.first, file.second));
            }
        }
    }
}

korvanekit::PluginLibrary openLibrary(const Options& options) {
    return options.library.empty() ? korvanekit::PluginLibrary::openDefault()
                                   : korvanekit::PluginLibrary::open(options.library);
}

void warnAboutTls(const GatewayFile& file, Log& log) {
    if (file.broker.tls && !file.broker.tls->verifyServer) {
        log.write(Log::WARNING, file.fileName +
                                    ": insecureSkipVerify is on: the broker's certificate is not checked, so "
                                    "anyone on the path can pose as the broker");
    }
}

// A tool connects under a client id of its own with a clean session: the
// service's id would drop the running gateway, and its session would hand the
// tool the commands queued for the service.
void useOwnSession(BrokerSettings& broker, const std::string& tool) {
    // The process id keeps two tools started at once apart: client id plant1, tool check and
    // process 4711 give plant1-check-4711.
    broker.sessionId = broker.clientId + "-" + tool + "-" + std::to_string(::getpid());
    broker.persistentSession = false;
    broker.sayStatus = false;
}

// The files are read and summed up before the broker is tried. A broker that cannot be reached
// gives status 1, while a bad file throws and ends as 2 in main().
int check(const Options& options) {
    Loaded loaded;
    load(options, loaded);
    useOwnSession(loaded.file.broker, "check");
    korvanekit::PluginLibrary library = openLibrary(options);
    Log log;
    warnAboutTls(loaded.file, log);
    Gateway gateway(library, loaded.config, loaded.file, loaded.password, log);
    const GatewayFile& file = loaded.file;
    std::cout << "configuration " << options.config << ": " << gateway.instanceCount() << " instance(s)\n"
              << "gateway file " << file.fileName << ": " << file.inputs.size() << " input(s), "
              << file.outputs.size() << " output(s), " << file.commands.size() << " command(s), period "
              << file.periodMs << " ms, prefix " << file.topicPrefix << "\n";
    if (file.modbus.enabled) {
        std::size_t writable = 0;
        for (const RegisterBinding& binding : file.modbus.registers) {
            // A binding with a command index of 0 or more can be written; a negative index marks
            // one that is not counted as writable.
            writable += binding.command >= 0 ? 1 : 0;
        }
        std::cout << "modbus server " << file.modbus.listen << ":" << file.modbus.port << ", unit "
                  << file.modbus.unitId << ": " << file.modbus.registers.size() << " register binding(s), "
                  << writable << " writable (korvane-gateway map prints them)\n";
    }
    if (!file.modbusDevices.empty()) {
        std::cout << "modbus devices: " << file.modbusDevices.size() << " polled\n";
    }
    std::string detail;
    LinkFault fault = gateway.checkBroker(detail);
    std::cout << "broker " << file.broker.host << ":" << file.broker.port << " ("
              << (file.broker.tls ? "TLS" : "plain")
              << (file.broker.username.empty() ? "" : ", user " + file.broker.username)
              << "): " << linkFaultText(fault)
              << (fault == LinkFault::NONE || detail.empty() ? "" : " (" + detail + ")") << "\n";
    return fault == LinkFault::NONE ? 0 : 1;
}

// Needs neither the library nor the broker, yet load() still reads the password file and opens the
// TLS files, so a missing one refuses the map as well.
int printMap(const Options& options, bool csv) {
    Loaded loaded;
    load(options, loaded);
    if (csv) {
        printRegisterCsv(loaded.file, std::cout);
    } else {
        printRegisterTable(loaded.file, std::cout);
    }
    std::cout << std::flush;
    return 0;
}

int run(const Options& options) {
    Loaded loaded;
    load(options, loaded);
    // Locals are destroyed in reverse order, so the gateway goes first, while the log, the library
    // and the loaded files it was built from still exist. Keep the declarations in this order.
    korvanekit::PluginLibrary library = openLibrary(options);
    Log log;
    warnAboutTls(loaded.file, log);
    Gateway gateway(library, loaded.config, loaded.file, loaded.password, log);
    if (!options.record.empty()) {
        // Megabytes to bytes: the default 64 becomes 67108864, and the largest limit the command
        // line takes, 1048576, becomes 1099511627776, which needs the 64 bits of long long.
        gateway.recordTo(options.record, options.recordLimitMb * 1024 * 1024);
    }
    // Installed only once loading is over: until then SIGTERM and SIGINT keep the action they had,
    // which by default ends the process at once.
    installStopHandlers();
    gateway.run(stopRequested);
    return gateway.yieldedToTwin() ? EXIT_TWIN : 0;
}

// A removal that does not succeed gives status 1; discovery switched off in the file is an input
// fault and gives 2.
int removeDiscovery(const Options& options, bool force) {
    Loaded loaded;
    load(options, loaded);
    if (!loaded.file.discovery.enabled) {
        throw korvanekit::InputError(loaded.file.fileName +
                         ": discovery is off in this file, so it names nothing to remove");
    }
    useOwnSession(loaded.file.broker, "remove");
    korvanekit::PluginLibrary library = openLibrary(options);
    Log log;
    Gateway gateway(library, loaded.config, loaded.file, loaded.password, log);
    return gateway.removeDiscovery(10000, force) ? 0 : 1;
}

std::string versionText(const Options& options) {
    std::string text = std::string("korvane-gateway ") + KORVANE_GATEWAY_VERSION + " (" +
                       korvanekit::buildText(korvanekit::programBuildIdentity()) + ")\n";
    // A library that fails to load becomes a line of the text, so --version still prints the
    // gateway's own version and ends with 0.
    try {
        korvanekit::PluginLibrary library = openLibrary(options);
        text += "library " + library.path() + ": " + library.versionText() + "\n";
    } catch (const std::exception& error) {
        text += std::string("library not loaded: ") + error.what() + "\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "korvane-gateway: runs the Korvane plug-in in real time, its variables bound to MQTT topics.\n"
        "Stops cleanly on SIGTERM or SIGINT, publishing \"offline\" on the status topic.\n"
        "Exit status: 0 clean stop; 1 failure (for check: the broker was not reached);\n"
        "2 bad configuration, gateway file, password file or command line;\n"
        "3 a newer gateway announced itself on the same status topic (a twin) and this one gave way.",
        "korvane-gateway"};
    Options options;
    bool showVersion = false;
    // Added to the main command and to both subcommands, so --config may stand before or after the
    // word check or map; all of them write to the same options.
    auto addFiles = [&options](CLI::App& command) {
        command.add_option("--config", options.config, "Korvane configuration file (JSON)")->type_name("FILE");
        command.add_option("--gateway", options.gateway, "Gateway file: broker and topic bindings (JSON)")
            ->type_name("FILE");
        command.add_option("--library", options.library, "libKorvane.so to load (default: the one installed)")
            ->type_name("PATH");
        command.add_option("--broker", options.broker, "HOST:PORT instead of the gateway file's broker")
            ->type_name("HOST:PORT");
    };
    addFiles(app);
    app.add_option(
        "--record", options.record,
        "Append a CSV trend of every value written into the host, every output and each cycle's clock")
        ->type_name("FILE");
    app.add_option("--record-limit", options.recordLimitMb,
                   "Megabytes (1 to 1048576) after which the record moves to FILE.1 and starts anew; default: " +
                       std::to_string(options.recordLimitMb))
        ->type_name("MB")
        ->check(CLI::Range(1LL, 1LL << 20).description(""));
    app.add_flag("--version", showVersion, "Print the versions of the gateway and the plug-in and stop");
    bool removeAnnouncements = false;
    CLI::Option* removeOption = app.add_flag("--remove-discovery", removeAnnouncements,
                 "Clear the Home Assistant discovery messages the gateway file announces (empty retained "
                 "messages) and stop; refused while the status topic says the gateway runs");
    bool force = false;
    app.add_flag("--force", force, "With --remove-discovery: clear them even while the gateway runs")
        ->needs(removeOption);
    CLI::App* checkCommand = app.add_subcommand(
        "check", "Validate both files, connect to the broker once and report what was found");
    addFiles(*checkCommand);
    CLI::App* mapCommand = app.add_subcommand(
        "map", "Print the Modbus server's register map, the document a management system is set up from");
    addFiles(*mapCommand);
    bool mapAsCsv = false;
    mapCommand->add_flag("--csv", mapAsCsv, "As CSV, one row per register binding");
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
        // Checked by hand, because --version needs neither file and either may be given on the
        // subcommand's side. Thrown inside the try, it is reported like the parser's own errors.
        if (!showVersion && (options.config.empty() || options.gateway.empty())) {
            throw CLI::RequiredError("--config and --gateway");
        }
    } catch (const CLI::ParseError& error) {
        // --help arrives here as a ParseError too, for which exit() prints the text and returns 0;
        // an error's own code is folded into 2.
        return app.exit(error) == 0 ? 0 : 2;
    }
    try {
        // Tested in this order, --version wins over --remove-discovery, and that wins over a
        // subcommand given with it.
        if (showVersion) {
            std::cout << versionText(options) << std::flush;
            return 0;
        }
        if (removeAnnouncements) {
            return removeDiscovery(options, force);
        }
        if (mapCommand->parsed()) {
            return printMap(options, mapAsCsv);
        }
        return checkCommand->parsed() ? check(options) : run(options);
    } catch (const korvanekit::InputError& error) {
        std::cerr << "korvane-gateway: " << error.what() << "\n";
        return 2;
    } catch (const korvanekit::OutputError& error) {
        std::cerr << "korvane-gateway: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "korvane-gateway: " << error.what() << "\n";
        return 1;
    }
}
