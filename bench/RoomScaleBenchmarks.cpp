// Fleets of korvane-sim's default room on the lean and the reference host:
// per instance 14 host variables (the mapper's ten, two sensors imported, two
// bus points exported), one-second cycles with smoothing on. The time per
// instance-cycle at 10,000 instances against one instance shows what the
// variables' placement costs once they no longer fit the caches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <time.h>

#include "bench/LeanHost.h"
#include "bench/Registration.h"
#include "reference-host/FreshHeap.h"
#include "reference-host/Manager.h"
#include "reference-host/VirtualClock.h"
#include "reference-host/VisitOrder.h"
#include "tests/support/IntVariable.h"
#include "tests/support/MapperConfig.h"
#include "zologics/Korvane/EntryPoints.h"

namespace bench {

namespace {

using zobase::zologic::LogicConfig;
namespace mapper = korvane::mapper;

const int ROOM_COUNTS[] = {1, 10000};
constexpr long long CYCLE_MS = 1000;
constexpr std::size_t LOOKAHEAD = 2;

std::string room(int i) { return "room" + std::to_string(i + 1); }

int roomDefault(const std::string& key) {
    if (key == mapper::OUTPUT_VALUE) {
        return 170;
    }
    if (key == mapper::CALIBRATION) {
        return -5;
    }
    if (key == mapper::MANUAL_VALUE) {
        return 160;
    }
    return key == mapper::SMOOTHING ? 1 : 0;
}

// The sensors and bus points of every room, in the order korvane-sim adds its
// host variables: all of them before any logic is built.
std::vector<zobase::VariableInfo> roomHostVariables(int rooms) {
    std::vector<zobase::VariableInfo> infos;
    for (int i = 0; i < rooms; ++i) {
        for (const char* point : {"sensor.", "bus."}) {
            infos.push_back(testsupport::intVariable(point + room(i) + ".t", zobase::Variant(200)));
            infos.push_back(testsupport::intVariable(point + room(i) + ".err", zobase::Variant(0)));
        }
    }
    return infos;
}

LogicConfig roomConfig(int rooms) {
    LogicConfig config = testsupport::mapperConfig("rooms");
    config.instances.reserve(rooms);
    for (int i = 0; i < rooms; ++i) {
        const std::string name = room(i);
        LogicConfig::InstanceDefinition instance =
            testsupport::mapperInstance(name, [&](const std::string& key) {
                return testsupport::intVariable(name + "." + key, zobase::Variant(roomDefault(key)));
            });
        auto& variables = instance.section.variables;
        variables.at(mapper::INPUT_VALUE).importName = "sensor." + name + ".t";
        variables.at(mapper::INPUT_ERROR).importName = "sensor." + name + ".err";
        variables.at(mapper::OUTPUT_VALUE).remoteName = "bus." + name + ".t";
        variables.at(mapper::OUTPUT_ERROR).remoteName = "bus." + name + ".err";
        instance.section.kvSettings = {{mapper::SMOOTH_DELTA, "5"}, {mapper::SMOOTH_PERIOD, "5"}};
        config.instances.push_back(instance);
    }
    return config;
}

double threadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// At least 10,000 instance-cycles between two reads of the CPU clock, whose
// cost would show, each round at one virtual instant as korvane-sim runs
// them; timed on the thread's CPU clock (the wall clock is virtual).
template <typename Round> void timeRounds(benchmark::State& state, std::size_t instances, Round round) {
    const std::size_t rounds = std::max<std::size_t>(1, 10000 / instances);
    for (auto _ : state) {
        const double begin = threadCpuSeconds();
        for (std::size_t r = 0; r < rounds; ++r) {
            refhost::virtualclock::advanceMs(CYCLE_MS);
            round();
        }
        state.SetIterationTime(threadCpuSeconds() - begin);
    }
    state.counters["instances"] = static_cast<double>(instances);
    state.counters["instance_cycles_per_iteration"] = static_cast<double>(rounds * instances);
}

typedef std::vector<boost::shared_ptr<zobase::zologic::IControlLogic>> Logics;
typedef std::vector<std::vector<const zobase::Variable*>> RoomVariables;

// Each room's variables in the order its cycle visits them.
template <typename Store>
RoomVariables visitedVariables(const LogicConfig& config, Store& store) {
    RoomVariables byRoom;
    for (const auto& instance : config.instances) {
        byRoom.emplace_back();
        for (const std::string& name : refhost::visitOrder(instance, config.section)) {
            byRoom.back().push_back(store.find(name));
        }
    }
    return byRoom;
}

// Reads the fields of every room's variables that a cycle touches and
// nothing else, the next rooms' asked for ahead: less than any cycle can cost
// with the variables' layout, a floor that shows what their spread over
// cache lines costs once they no longer fit the caches.
struct TouchedFields : zobase::Variable {
    static long long read(const zobase::Variable& variable) {
        const Variable* any = &variable;
        return static_cast<long long>((any->*(&TouchedFields::info)).readable) +
               (any->*(&TouchedFields::value)).which() + (any->*(&TouchedFields::source));
    }
    static void ask(const zobase::Variable& variable) {
        __builtin_prefetch(&variable);
        __builtin_prefetch(&(variable.*(&TouchedFields::value)));
        __builtin_prefetch(&(variable.*(&TouchedFields::source)));
    }
};

// The host's loop as korvane-sim's runs it: the logic object's first lines
// (with the copy lists the library keeps right behind it) and the touched
// places of the variables of the room LOOKAHEAD ahead are asked for first.
void cycleRooms(benchmark::State& state, const Logics& logics, const RoomVariables& byRoom) {
    timeRounds(state, logics.size(), [&logics, &byRoom] {
        for (std::size_t i = 0; i < logics.size(); ++i) {
            if (i + LOOKAHEAD < logics.size()) {
                const char* object = reinterpret_cast<const char*>(logics[i + LOOKAHEAD].get());
                for (int line = 0; line < 10; ++line) {
                    __builtin_prefetch(object + line * 64);
                }
                for (const zobase::Variable* variable : byRoom[i + LOOKAHEAD]) {
                    TouchedFields::ask(*variable);
                }
            }
            logics[i]->callLogic();
        }
    });
}

// On a heap of their own, as korvane-sim's host builder makes them: each
// logic's object and copy lists together, in instance order.
Logics createRooms(const LogicConfig& config, zobase::IZoManager& manager) {
    Logics logics;
    refhost::onFreshHeap([&] { logics = getLogicFactory()->createLogicInstances(config, manager); });
    return logics;
}

void touchRooms(benchmark::State& state, int rooms) {
    const LogicConfig config = roomConfig(rooms);
    refhost::Manager manager;
    for (const auto& instance : config.instances) {
        manager.store().planPlacement(refhost::visitOrder(instance, config.section));
    }
    for (const zobase::VariableInfo& info : roomHostVariables(rooms)) {
        manager.store().add(info);
    }
    const auto logics = createRooms(config, manager);
    const RoomVariables byRoom = visitedVariables(config, manager.store());
    long long sum = 0;
    timeRounds(state, byRoom.size(), [&] {
        for (std::size_t i = 0; i < byRoom.size(); ++i) {
            if (i + LOOKAHEAD < byRoom.size()) {
                for (const zobase::Variable* variable : byRoom[i + LOOKAHEAD]) {
                    TouchedFields::ask(*variable);
                }
            }
            for (const zobase::Variable* variable : byRoom[i]) {
                sum += TouchedFields::read(*variable);
            }
        }
        benchmark::DoNotOptimize(sum);
    });
}

// Both hosts lay each room's variables out side by side in the order its
// cycle visits them, as korvane-sim's host builder does.
void runReferenceRooms(benchmark::State& state, int rooms) {
    const LogicConfig config = roomConfig(rooms);
    refhost::Manager manager;
    for (const auto& instance : config.instances) {
        manager.store().planPlacement(refhost::visitOrder(instance, config.section));
    }
    for (const zobase::VariableInfo& info : roomHostVariables(rooms)) {
        manager.store().add(info);
    }
    const auto logics = createRooms(config, manager);
    cycleRooms(state, logics, visitedVariables(config, manager.store()));
}

// The lean store has no plan: it makes each room's sensors, own variables and
// bus points in visit order before the library registers the same again.
void runLeanRooms(benchmark::State& state, int rooms) {
    const LogicConfig config = roomConfig(rooms);
    LeanManager manager;
    std::map<std::string, zobase::VariableInfo> described;
    for (const zobase::VariableInfo& info : roomHostVariables(rooms)) {
        described.emplace(info.name, info);
    }
    for (const auto& instance : config.instances) {
        for (const auto& entry : instance.section.variables) {
            described.emplace(entry.second.info.name, entry.second.info);
        }
        for (const auto& group : instance.section.variableGroups) {
            for (const auto& entry : group.second) {
                described.emplace(entry.second.info.name, entry.second.info);
            }
        }
        for (const std::string& name : refhost::visitOrder(instance, config.section)) {
            manager.store.registerVariable(described.at(name));
        }
    }
    const auto logics = createRooms(config, manager);
    cycleRooms(state, logics, visitedVariables(config, manager.store));
}

} // namespace

void registerRoomScaleBenchmarks() {
    for (int rooms : ROOM_COUNTS) {
        const std::string count = std::to_string(rooms);
        benchmark::RegisterBenchmark(("rooms/lean/" + count).c_str(), [rooms](benchmark::State& state) {
            runLeanRooms(state, rooms);
        })->UseManualTime();
        benchmark::RegisterBenchmark(("rooms/reference/" + count).c_str(), [rooms](benchmark::State& state) {
            runReferenceRooms(state, rooms);
        })->UseManualTime();
        benchmark::RegisterBenchmark(("rooms/touched_fields/" + count).c_str(), [rooms](
                                                                                    benchmark::State& state) {
            touchRooms(state, rooms);
        })->UseManualTime();
    }
}

} // namespace bench
