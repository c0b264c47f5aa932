#include "gateway/Gateway.h"

#include <algorithm>
#include <functional>
#include <map>

#include "gateway/CycleScheduler.h"
#include "gateway/DigitValue.h"
#include "gateway/Log.h"
#include "gateway/MqttClient.h"
#include "gateway/RealClock.h"
#include "gateway/TrendRecorder.h"
#include "reference-host/Manager.h"
#include "reference-host/VirtualClock.h"
#include "hostkit/ConfigLoader.h"
#include "hostkit/CycleLoop.h"
#include "hostkit/CycleSink.h"
#include "hostkit/ScaledWhole.h"
#include "hostkit/InputError.h"
#include "hostkit/HostBuilder.h"
#include "hostkit/LogLevelName.h"
#include "hostkit/PluginLibrary.h"

namespace korvanegw {

namespace {

// The library's log lines go to the gateway's log as they come, not into a
// journal that would grow for the whole run.
class LiveManager : public refhost::Manager {
public:
    explicit LiveManager(Log& l) : gatewayLog(l) {}
    void log(zobase::LogLevel level, const std::string& logicName,
             const zobase::zologic::LogicConfig::InstanceDefinition& instance,
             const std::string& text) override {
        gatewayLog.write(
            level == zobase::LL_ERROR     ? Log::ERROR
            : level == zobase::LL_WARNING ? Log::WARNING
                                          : Log::INFO,
            std::string("plug-in ") + korvanekit::levelName(level) + " " + logicName + "/" + instance.name + ": " + text);
    }

private:
    Log& gatewayLog;
};

// Releases the store's lock however the block is left.
class StoreLock {
public:
    explicit StoreLock(refhost::Manager& m) : manager(m) { manager.store().lock(); }
    ~StoreLock() { manager.store().unlock(); }

private:
    refhost::Manager& manager;
};

std::string valueText(const zobase::Variant& value) { return korvanekit::wholeText(value); }

constexpr long long STOP_STEP_TIMEOUT_MS = 2000;
// A dashboard asking again and again for the announcements gets them at most this often.
constexpr long long DASHBOARD_REPUBLISH_NS = 10LL * 1000000000LL;
constexpr long long RETAINED_WAIT_MS = 1000;
// How long before a boundary the gateway acknowledges what comes at once.
constexpr long long ACK_LEAD_NS = 1000000;

// The gateway's inbox as the kit's input source: what arrived since the last
// cycle, written in when the cycle starts.
class Inbox : public korvanekit::InputSource {
public:
    explicit Inbox(std::function<void()> take) : takeArrived(std::move(take)) {}
    void applyDue(long long) override { takeArrived(); }

private:
    std::function<void()> takeArrived;
};

// A cycle's end as the kit's sink: the publisher, the record.
class CycleEnd : public korvanekit::CycleSink {
public:
    using Failed = std::function<void(std::size_t, const std::string&)>;
    explicit CycleEnd(std::function<void()> done, Failed failed = nullptr)
        : onDone(std::move(done)), onFailed(std::move(failed)) {}
    void logicFailed(long long, std::size_t instance, const std::string& text) override {
        if (onFailed) {
            onFailed(instance, text);
        }
    }
    void cycleDone(long long, long long) override { onDone(); }

private:
    std::function<void()> onDone;
    Failed onFailed;
};

} // namespace

Gateway::Gateway(const korvanekit::PluginLibrary& library, const korvanekit::LoadedConfig& config,
                 const GatewayFile& gatewayFile, const std::string& password, Log& logTo)
    : file(gatewayFile), log(logTo) {
    // The plug-in's clock is each cycle's reading of the real one, from the start.
    korvanekit::HostBuilder builder(library, config);
    createdNs = realMonotonicNs();
    host = builder.build(createdNs,
                         [&logTo] { return std::unique_ptr<refhost::Manager>(new LiveManager(logTo)); });
    manager = &host->manager();
    for (const auto& instance : config.logic.instances) {
        instanceNames.push_back(instance.name);
    }

    auto find = [this](const std::string& name, const std::string& where) {
        return &host->registered(name, file.fileName + ": " + where);
    };
    auto column = [this](const std::string& name) {
        auto found = std::find(recordColumns.begin(), recordColumns.end(), name);
        if (found != recordColumns.end()) {
            return static_cast<std::size_t>(found - recordColumns.begin());
        }
        recordColumns.push_back(name);
        return recordColumns.size() - 1;
    };
    const long long startNs = realMonotonicNs();
    // An MQTT input and a Modbus device's point write the host alike.
    auto addInput = [&](const InputBinding& input) {
        WriteSlot slot;
        slot.variable = find(input.variable, input.path);
        slot.rule = &input.rule;
        slot.topic = input.topic;
        slot.input = &input;
        slot.recordColumn = column(input.variable);
        slot.lastValidNs = startNs;
        if (input.staleAfterMs > 0) {
            slot.errorVariable = find(input.errorVariable, input.path);
            slot.errorColumn = column(input.errorVariable);
        }
        slots.push_back(std::move(slot));
    };
    for (const InputBinding& input : file.inputs) {
        addInput(input);
    }
    for (const CommandBinding& command : file.commands) {
        WriteSlot slot;
        slot.variable = find(command.variable, command.path);
        slot.rule = &command.rule;
        slot.topic = command.topic + "/set";
        slot.isCommand = true;
        slot.recordColumn = column(command.variable);
        slots.push_back(std::move(slot));
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slotByTopic.emplace(slots[i].topic, i);
    }
    for (const OutputBinding& output : file.outputs) {
        Publication publication;
        publication.variable = find(output.variable, "/outputs");
        publication.topic = output.topic;
        publication.qos = output.qos;
        publication.retain = output.retain;
        publication.scale = output.scale;
        publication.offset = output.offset;
        publication.everyMs = output.everyMs;
        publication.recordColumn = column(output.variable);
        publication.recorded = true;
        publications.push_back(std::move(publication));
    }
    // A command's variable is published on its state topic, so that a
    // dashboard shows what the last accepted command left.
    for (const CommandBinding& command : file.commands) {
        Publication publication;
        publication.variable = find(command.variable, command.path);
        publication.topic = command.topic;
        publication.qos = 1;
        publication.retain = true;
        publication.scale = 1 / command.rule.scale;
        publication.offset = -command.rule.offset / command.rule.scale;
        publications.push_back(std::move(publication));
    }

    if (file.modbus.enabled) {
        std::vector<const PayloadRule*> rules;
        for (const CommandBinding& command : file.commands) {
            rules.push_back(&command.rule);
        }
        registerMap = std::make_shared<const RegisterMap>(file.modbus.registers, rules);
        for (const RegisterBinding& binding : file.modbus.registers) {
            registerVariables.push_back(find(binding.variable, binding.path));
        }
        modbus.reset(new ModbusServer(
            file.modbus, registerMap, [this](const std::vector<RegisterWrite>& writes) { onModbusWrites(writes); },
            log));
    }

    std::vector<std::string> topics;
    for (const WriteSlot& slot : slots) {
        topics.push_back(slot.topic);
    }
    // Device points are written as inputs are, from their own threads; no topic subscribes them.
    firstPointSlot = slots.size();
    for (const ModbusDevice& device : file.modbusDevices) {
        for (const ModbusPoint& point : device.points) {
            InputBinding input;
            input.variable = point.variable;
            input.topic = point.what;
            input.path = point.path;
            input.rule = point.rule;
            input.staleAfterMs = point.staleAfterMs;
            input.errorVariable = point.errorVariable;
            input.errorCode = point.errorCode;
            input.okCode = point.okCode;
            pointInputs.push_back(input);
        }
    }
    for (const InputBinding& input : pointInputs) {
        addInput(input);
    }
    if (!pointInputs.empty()) {
        poller.reset(new ModbusPoller(
            file.modbusDevices, file.broker.reconnectMinS, file.broker.reconnectMaxS,
            [this](std::size_t point, const zobase::Variant& value) {
                std::lock_guard<std::mutex> guard(pendingMutex);
                WriteSlot& slot = slots[firstPointSlot + point];
                slot.pending = value;
                slot.lastValidNs = realMonotonicNs();
                noteArrival(firstPointSlot + point);
            },
            log));
    }
    // A cycle's outputs leave in the order the inputs that feed them came,
    // so that the input that waited longest for the boundary waits least for
    // its output: the broker passes a burst on a message at a time.
    const auto naming = instancesNaming(config);
    std::vector<std::vector<std::size_t>> instanceOutputs(config.logic.instances.size());
    for (std::size_t p = 0; p < publications.size(); ++p) {
        auto named = naming.find(publications[p].variable->description().name);
        for (std::size_t instance : named == naming.end() ? std::vector<std::size_t>() : named->second) {
            instanceOutputs[instance].push_back(p);
        }
    }
    fedPublications.resize(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto named = naming.find(slots[i].variable->description().name);
        for (std::size_t instance : named == naming.end() ? std::vector<std::size_t>() : named->second) {
            fedPublications[i].insert(fedPublications[i].end(), instanceOutputs[instance].begin(),
                                      instanceOutputs[instance].end());
        }
    }
    // Each slot at most once between two cycles: no allocation while messages come.
    arrivals.reserve(slots.size());
    cycleArrivals.reserve(slots.size());
    runTopic = file.statusTopic + "/run";
    // The status first: its retained value (the earlier run's last word) arrives
    // before that run's announcement, which the removal tool reads by it.
    topics.push_back(file.statusTopic);
    topics.push_back(runTopic);
    discovery = discoveryMessages(file, config, library.factory()->getVersion());
    if (!discovery.empty()) {
        topics.push_back(file.discovery.dashboardStatusTopic);
    }
    MqttClient::Handlers handlers;
    handlers.onMessage = [this](const std::string& topic, const std::string& payload, bool retained) {
        onMessage(topic, payload, retained);
    };
    handlers.onConnected = [this] {
        earlierRunOnline = false;
        republish = true;
        connectedEvent.raise();
    };
    mqtt.reset(new MqttClient(file.broker, password, file.statusTopic, topics, handlers, log));
    // Room for a whole republish, twice over: a broker slower than that drops, never queues.
    mqtt->limitOutgoing(2 * static_cast<long long>(discovery.size() + publications.size()) + 1000);
}

Gateway::~Gateway() {
    // No message or request may arrive once the host is gone.
    modbus.reset();
    poller.reset();
    mqtt.reset();
}

std::size_t Gateway::instanceCount() const { return host->logics().size(); }

void Gateway::recordTo(const std::string& path, long long maxBytes) {
    recorder.reset(new TrendRecorder(path, recordColumns, maxBytes, &log));
}

void Gateway::onMessage(const std::string& topic, const std::string& payload, bool retained) {
    if (topic == file.statusTopic) {
        // This run's own "online" comes back as a live message, never as the retained one.
        if (retained) {
            earlierRunOnline = payload == "online";
            statusSeen.raise();
        }
        return;
    }
    if (topic == runTopic) {
        if (removing.load()) {
            if (retained) {
                std::lock_guard<std::mutex> guard(runMutex);
                announcedRun = payload;
                runSeen.raise();
            }
            return;
        }
        onRunAnnouncement(payload);
        return;
    }
    // A dashboard that starts asks for every announcement and state anew.
    if (!discovery.empty() && topic == file.discovery.dashboardStatusTopic) {
        if (payload == "online") {
            dashboardAsked = true;
        }
        return;
    }
    auto found = slotByTopic.find(topic);
    if (found == slotByTopic.end()) {
        return;
    }
    WriteSlot& slot = slots[found->second];
    ParsedPayload parsed = parsePayload(*slot.rule, payload);
    const long long nowNs = realMonotonicNs();
    if (!parsed.accepted) {
        ++(slot.isCommand ? refusedCommands : refusedMessages);
        log.throttled(Log::WARNING, topic, nowNs,
                      std::string(slot.isCommand ? "refused a command on " : "refused a message on ") +
                          topic + " for " + slot.variable->description().name + ": " + parsed.refusal);
        return;
    }
    if (slot.isCommand) {
        ++acceptedCommands;
    }
    std::lock_guard<std::mutex> guard(pendingMutex);
    slot.pending = parsed.value;
    slot.lastValidNs = nowNs;
    noteArrival(found->second);
}

void Gateway::noteArrival(std::size_t slot) {
    if (!slots[slot].arrived) {
        slots[slot].arrived = true;
        arrivals.push_back(slot);
    }
}

void Gateway::onModbusWrites(const std::vector<RegisterWrite>& writes) {
    // A command's one slot, whichever side wrote it: the last write before the boundary wins.
    std::lock_guard<std::mutex> guard(pendingMutex);
    for (const RegisterWrite& write : writes) {
        const std::size_t index = file.inputs.size() + static_cast<std::size_t>(write.command);
        slots[index].pending = write.value;
        noteArrival(index);
        ++acceptedCommands;
    }
}

void Gateway::serveModbus() {
    std::vector<long double> values(registerVariables.size());
    {
        StoreLock lock(*manager);
        for (std::size_t i = 0; i < registerVariables.size(); ++i) {
            values[i] = digitOf(registerVariables[i]->current());
        }
    }
    modbus->publish(std::make_shared<const RegisterImage>(registerMap->imageOf(values)));
}

void Gateway::onRunAnnouncement(const std::string& payload) {
    RunIdentity other;
    const long long nowMs = wallClockMs();
    switch (twins.judge(payload, other, nowMs)) {
    case TwinWatch::Verdict::NEWER:
        if (!twinFound.exchange(true)) {
            log.write(Log::ERROR, "another gateway took over the status topic " + file.statusTopic + " (" +
                                      describeRun(other) + "; this is " + describeRun(twins.own()) +
                                      "): two gateways run with one client id or topic prefix; this older "
                                      "one stops (exit status 3)");
        }
        break;
    case TwinWatch::Verdict::OLDER:
        // A clean stop clears its announcement, so an earlier run still
        // announced never stopped: an older twin (whose last will, on one
        // client id, the broker may already have sent), or one that died.
        if (!olderTwinLogged.exchange(true)) {
            log.write(Log::WARNING, "an earlier gateway announced itself on " + runTopic + " (" +
                                        describeRun(other) + "); if it still runs, it stops now");
        }
        break;
    case TwinWatch::Verdict::FUTURE:
        log.throttled(Log::WARNING, "future-run", realMonotonicNs(),
                      "ignored an announcement on " + runTopic + " (" + describeRun(other) +
                          ") that says it started at " + std::to_string(other.startedMs) +
                          " ms since 1970, after the clock's " + std::to_string(nowMs) +
                          " ms; no run starts later than now");
        break;
    case TwinWatch::Verdict::OWN:
    case TwinWatch::Verdict::UNREADABLE:
        break;
    }
}

void Gateway::applyWrites(long long cycleNs) {
    std::vector<boost::optional<zobase::Variant>> taken(slots.size());
    std::vector<long long> validNs(slots.size());
    {
        std::lock_guard<std::mutex> guard(pendingMutex);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            taken[i].swap(slots[i].pending);
            validNs[i] = slots[i].lastValidNs;
        }
        cycleArrivals.swap(arrivals);
        arrivals.clear();
        for (std::size_t i : cycleArrivals) {
            slots[i].arrived = false;
        }
    }
    StoreLock lock(*manager);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        WriteSlot& slot = slots[i];
        if (taken[i]) {
            slot.variable->hostWrite(*taken[i]);
            if (recorder) {
                recorder->set(slot.recordColumn, valueText(*taken[i]));
            }
        }
        if (slot.errorVariable == nullptr) {
            continue;
        }
        const bool stale = cycleNs - validNs[i] > slot.input->staleAfterMs * 1000000LL;
        if (stale == slot.stale) {
            continue;
        }
        slot.stale = stale;
        const long long code = stale ? slot.input->errorCode : slot.input->okCode;
        zobase::Variant value =
            variantOf(slot.errorVariable->description().type, static_cast<long double>(code));
        slot.errorVariable->hostWrite(value);
        if (recorder) {
            recorder->set(slot.errorColumn, valueText(value));
        }
        cycleCounters.staleInputs += stale ? 1 : -1;
        if (stale) {
            ++cycleCounters.staleEvents;
            log.write(Log::WARNING, "the input " + slot.topic + " went stale: no valid value for " +
                                        formatNumber(slot.input->staleAfterMs / 1000.0L) + " s; " +
                                        slot.input->errorVariable + " = " + std::to_string(code));
        } else {
            log.write(Log::INFO, "the input " + slot.topic + " is fresh again; " + slot.input->errorVariable +
                                     " = " + std::to_string(code));
        }
    }
}

void Gateway::logicFailed(std::size_t instance, const std::string& text) {
    ++cycleCounters.logicExceptions;
    log.throttled(Log::ERROR, "instance:" + instanceNames[instance], realMonotonicNs(), text);
}

void Gateway::publishOutputs(long long cycleNs) {
    {
        StoreLock lock(*manager);
        for (Publication& publication : publications) {
            publication.current = publication.variable->current();
        }
    }
    // The cycle's messages leave together, once all are queued.
    MqttClient::Burst burst(*mqtt);
    // A connection republishes at once; a dashboard's online, however often
    // any client sends it, at most once an interval, as one pending set.
    const long long nowNs = realMonotonicNs();
    bool all = republish.exchange(false);
    if (!all && dashboardAsked.load() && nowNs - lastRepublishNs >= DASHBOARD_REPUBLISH_NS) {
        all = true;
    }
    if (all) {
        dashboardAsked = false;
        lastRepublishNs = nowNs;
        mqtt->publish(runTopic, twins.payload(), 1, true);
        for (const DiscoveryMessage& message : discovery) {
            mqtt->publish(message.topic, message.payload, 1, true);
        }
    }
    // First the outputs fed by the inputs that came earliest, then the rest.
    ++publishRound;
    for (std::size_t slot : cycleArrivals) {
        for (std::size_t fed : fedPublications[slot]) {
            Publication& publication = publications[fed];
            if (publication.round != publishRound) {
                publication.round = publishRound;
                publishOutput(publication, cycleNs, all);
            }
        }
    }
    for (Publication& publication : publications) {
        if (publication.round != publishRound) {
            publishOutput(publication, cycleNs, all);
        }
    }
}

void Gateway::publishOutput(Publication& publication, long long cycleNs, bool all) {
    if (recorder && publication.recorded &&
        (!publication.lastRecorded || !(*publication.lastRecorded == publication.current))) {
        recorder->set(publication.recordColumn, valueText(publication.current));
        publication.lastRecorded = publication.current;
    }
    const bool changed = !publication.published || !(*publication.published == publication.current);
    const bool due =
        publication.everyMs > 0 && cycleNs - publication.publishedNs >= publication.everyMs * 1000000LL;
    if (!all && !changed && !due) {
        return;
    }
    std::string payload = valueText(publication.current);
    if (publication.scale != 1 || publication.offset != 0) {
        payload = formatNumber(digitOf(publication.current) * publication.scale + publication.offset);
    }
    if (mqtt->publish(publication.topic, payload, publication.qos, publication.retain)) {
        publication.published = publication.current;
        publication.publishedNs = cycleNs;
    }
}

GatewayCounters Gateway::counters() const {
    GatewayCounters counters = cycleCounters;
    counters.refusedMessages = refusedMessages.load();
    counters.refusedCommands = refusedCommands.load();
    counters.acceptedCommands = acceptedCommands.load();
    counters.reconnects = mqtt->reconnects();
    if (modbus) {
        counters.modbus = modbus->counters();
    }
    if (poller) {
        counters.devices = poller->counters();
    }
    counters.droppedMessages = mqtt->dropped();
    return counters;
}

void Gateway::publishStatus() {
    GatewayCounters c = counters();
    std::string json = "{\"cycles\":" + std::to_string(c.cycles) +
                       ",\"overruns\":" + std::to_string(c.overruns) +
                       ",\"skippedCycles\":" + std::to_string(c.skippedCycles) +
                       ",\"refusedMessages\":" + std::to_string(c.refusedMessages) +
                       ",\"refusedCommands\":" + std::to_string(c.refusedCommands) +
                       ",\"acceptedCommands\":" + std::to_string(c.acceptedCommands) +
                       ",\"reconnects\":" + std::to_string(c.reconnects) +
                       ",\"staleInputs\":" + std::to_string(c.staleInputs) +
                       ",\"staleEvents\":" + std::to_string(c.staleEvents) +
                       ",\"logicExceptions\":" + std::to_string(c.logicExceptions) +
                       ",\"droppedMessages\":" + std::to_string(c.droppedMessages);
    if (modbus || poller) {
        const ModbusServerCounters& m = c.modbus;
        const ModbusClientCounters& d = c.devices;
        json += ",\"modbus\":{\"served\":" + std::to_string(m.served) +
                ",\"refusedFunction\":" + std::to_string(m.refusedFunction) +
                ",\"refusedAddress\":" + std::to_string(m.refusedAddress) +
                ",\"refusedValue\":" + std::to_string(m.refusedValue) +
                ",\"refusedOther\":" + std::to_string(m.refusedOther) +
                ",\"refusedClients\":" + std::to_string(m.refusedClients) +
                ",\"refusedConnections\":" + std::to_string(m.refusedConnections) +
                ",\"devicePolls\":" + std::to_string(d.polls) + ",\"deviceTimeouts\":" + std::to_string(d.timeouts) +
                ",\"deviceExceptions\":" + std::to_string(d.exceptions) +
                ",\"deviceConnectFailures\":" + std::to_string(d.connectFailures) + "}";
    }
    json += "}";
    mqtt->publish(file.statusTopic + "/counters", json, 0, true);
}

bool Gateway::removeDiscovery(long long timeoutMs, bool force) {
    // No cycle runs here either: the waits below keep the real clock on this thread.
    refhost::virtualclock::realTimeOnThisThread();
    removing = true;
    mqtt->start();
    bool reached = connectedEvent.waitMs(timeoutMs);
    // The broker hands over retained messages just after the subscription; a
    // status topic that holds none after this long was never written.
    if (reached && statusSeen.waitMs(RETAINED_WAIT_MS) && earlierRunOnline.load()) {
        runSeen.waitMs(RETAINED_WAIT_MS);
        std::string run;
        {
            std::lock_guard<std::mutex> guard(runMutex);
            run = announcedRun;
        }
        RunIdentity other;
        const bool known =
            TwinWatch(RunIdentity{}).judge(run, other, wallClockMs()) != TwinWatch::Verdict::UNREADABLE;
        const std::string who =
            known ? describeRun(other) : "a run that did not announce itself on " + runTopic;
        if (!force) {
            mqtt->stop(STOP_STEP_TIMEOUT_MS);
            log.write(Log::ERROR, "a gateway with this file runs: " + file.statusTopic + " says online (" + who +
                                      "), and it would announce everything again; stop it first, or give "
                                      "--force to clear its discovery messages anyway");
            return false;
        }
        log.write(Log::WARNING, "clearing the discovery messages of a running gateway (" + who +
                                    "), as --force asks; it announces them again at its next reconnect");
    }
    std::size_t sent = 0;
    for (const DiscoveryMessage& message : discovery) {
        sent += reached && mqtt->publish(message.topic, "", 1, true) ? 1 : 0;
    }
    // stop waits for its "offline" to be acknowledged, which the broker does after the messages before it.
    mqtt->stop(STOP_STEP_TIMEOUT_MS);
    if (!reached) {
        log.write(Log::ERROR, "the broker was not reached within " + std::to_string(timeoutMs / 1000) +
                                  " s: no discovery message was cleared");
        return false;
    }
    log.write(Log::INFO, "cleared " + std::to_string(sent) + " of " + std::to_string(discovery.size()) +
                             " discovery messages under " + file.discovery.prefix);
    return reached && sent == discovery.size();
}

LinkFault Gateway::checkBroker(std::string& detail) {
    // No cycle runs in a check: the client's timing may have the real clock on this thread.
    refhost::virtualclock::realTimeOnThisThread();
    return mqtt->connectOnce(10000, detail);
}

void Gateway::run(const std::atomic<bool>& stop) {
    CycleScheduler scheduler(file.periodMs, realMonotonicNs, sleepUntilNs);
    long long cycleNs = 0;
    // An input that reached the socket before the boundary is this cycle's,
    // not the next one's; a flood holds the cycle back a quarter period at most.
    const long long catchUpNs = file.periodMs * 1000000LL / 4;
    // Long enough for the broker to let go of what it holds and the network
    // thread to read it; short, as what comes then is read a message a wake-up.
    const long long ackLeadNs = std::min(ACK_LEAD_NS, catchUpNs);
    Inbox inbox([this, &cycleNs, catchUpNs] {
        mqtt->catchUp(catchUpNs);
        applyWrites(cycleNs);
    });
    CycleEnd publisher(
        [this, &cycleNs] {
            publishOutputs(cycleNs);
            if (modbus) {
                serveModbus();
            }
        },
        [this](std::size_t instance, const std::string& text) { logicFailed(instance, text); });
    CycleEnd record([this, &cycleNs] {
        if (!recorder->endCycle()) {
            log.throttled(Log::ERROR, "record", cycleNs, "cannot write the record");
        }
    });
    std::vector<korvanekit::CycleSink*> sinks{&publisher};
    if (recorder) {
        sinks.push_back(&record);
    }
    // The kit's cycle, stepped by the real clock: the same policy for a logic
    // that throws as a replay of the record on the desk.
    korvanekit::CycleStepper stepper({korvanekit::Lane{host.get(), {&inbox}, sinks}});
    stepper.started();
    if (modbus) {
        modbus->start();
    }
    if (poller) {
        poller->start();
    }
    mqtt->start();
    log.write(Log::INFO, "running " + std::to_string(instanceCount()) + " instance(s) every " +
                             std::to_string(file.periodMs) + " ms against " + file.broker.host + ":" +
                             std::to_string(file.broker.port));
    while (!stop.load() && !twinFound.load()) {
        if (!scheduler.waitForNext(cycleNs)) {
            continue;
        }
        // The first cycle reads the instant the instances were created at, as
        // a replay of the record creates them at its first row's reading.
        if (scheduler.cycles() == 1) {
            cycleNs = createdNs;
        }
        // One reading for the whole cycle: every instance sees the same instant.
        refhost::virtualclock::setNs(cycleNs);
        if (recorder) {
            recorder->beginCycle(cycleNs, wallClockMs());
        }
        cycleCounters.cycles = scheduler.cycles();
        stepper.step(scheduler.cycles() - 1, (cycleNs - createdNs) / 1000000);
        if (cycleNs - lastStatusNs >= file.statusEveryMs * 1000000LL) {
            publishStatus();
            lastStatusNs = cycleNs;
        }
        long long missed = scheduler.finished();
        mqtt->ackAtOnceFrom(scheduler.nextDeadlineNs() - ackLeadNs);
        if (missed > 0) {
            cycleCounters.overruns = scheduler.overruns();
            cycleCounters.skippedCycles = scheduler.skipped();
            log.throttled(Log::WARNING, "overrun", realMonotonicNs(),
                          "a cycle overran its period of " + std::to_string(file.periodMs) + " ms; " +
                              std::to_string(missed) + " cycle(s) skipped");
        }
    }
    stepper.finished();
    // The status and counters topics are the twin's now: leave them as it says.
    if (!twinFound.load()) {
        publishStatus();
        // Before "offline": a run found announced by the next is one that did not stop.
        mqtt->publish(runTopic, std::string(), 1, true);
    }
    if (modbus) {
        modbus->stop();
    }
    if (poller) {
        poller->stop();
    }
    mqtt->stop(STOP_STEP_TIMEOUT_MS, !twinFound.load());
    log.write(Log::INFO, "stopped after " + std::to_string(scheduler.cycles()) + " cycles");
}

} // namespace korvanegw
