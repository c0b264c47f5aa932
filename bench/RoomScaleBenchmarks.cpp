// Fleets of korvane-sim's default room on the lean and the reference host:
// per instance 14 host variables (the mapper's ten, two sensors imported, two
// bus points exported), one-second cycles with smoothing on. The time per
// instance-cycle at 10,000 instances against one instance shows what the
// variables' placement costs once they no longer fit the caches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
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
    static std::array<const char*, 4> places(const zobase::Variable& variable) {
        return {reinterpret_cast<const char*>(&variable),
                reinterpret_cast<const char*>(&(variable.*(&TouchedFields::info)).readable),
                reinterpret_cast<const char*>(&(variable.*(&TouchedFields::value))),
                reinterpret_cast<const char*>(&(variable.*(&TouchedFields::source)))};
    }
    static void ask(const zobase::Variable& variable) {
        __builtin_prefetch(&variable);
        __builtin_prefetch(&(variable.*(&TouchedFields::value)));
        __builtin_prefetch(&(variable.*(&TouchedFields::source)));
    }
    // What korvane-sim's host asks for, by the variable's use in the cycle.
    static void askFor(const zobase::Variable& variable, refhost::VisitUse use) {
        if (use != refhost::VisitUse::COPIED_FROM) {
            __builtin_prefetch(&variable);
            __builtin_prefetch(&(variable.*(&TouchedFields::info)).readable);
        }
        __builtin_prefetch(&(variable.*(&TouchedFields::value)));
        if (use == refhost::VisitUse::WRITTEN) {
            __builtin_prefetch(&(variable.*(&TouchedFields::source)));
        }
    }
};

typedef std::vector<std::vector<refhost::VisitUse>> RoomUses;

// How each room's cycle uses each of its variables, in visit order.
RoomUses visitUses(const LogicConfig& config) {
    RoomUses byRoom;
    for (const auto& instance : config.instances) {
        byRoom.emplace_back();
        for (const refhost::Visit& visit : refhost::visits(instance, config.section)) {
            byRoom.back().push_back(visit.use);
        }
    }
    return byRoom;
}

// The host's loop as korvane-sim's runs it: the logic object's first lines
// (with the copy lists the library keeps right behind it) and the places of
// the variables of the room LOOKAHEAD ahead that its cycle touches, by their
// use, are asked for first.
void cycleRooms(benchmark::State& state, const Logics& logics, const RoomVariables& byRoom,
                const RoomUses& uses) {
    timeRounds(state, logics.size(), [&logics, &byRoom, &uses] {
        for (std::size_t i = 0; i < logics.size(); ++i) {
            if (i + LOOKAHEAD < logics.size()) {
                const char* object = reinterpret_cast<const char*>(logics[i + LOOKAHEAD].get());
                for (int line = 0; line < 10; ++line) {
                    __builtin_prefetch(object + line * 64);
                }
                const std::vector<const zobase::Variable*>& variables = byRoom[i + LOOKAHEAD];
                for (std::size_t k = 0; k < variables.size(); ++k) {
                    TouchedFields::askFor(*variables[k], uses[i + LOOKAHEAD][k]);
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
    std::size_t lines = 0;
    for (const auto& variables : byRoom) {
        std::vector<std::uintptr_t> touched;
        for (const zobase::Variable* variable : variables) {
            for (const char* field : TouchedFields::places(*variable)) {
                touched.push_back(reinterpret_cast<std::uintptr_t>(field) / 64);
            }
        }
        std::sort(touched.begin(), touched.end());
        lines += static_cast<std::size_t>(std::unique(touched.begin(), touched.end()) - touched.begin());
    }
    state.counters["lines_per_instance"] = static_cast<double>(lines) / static_cast<double>(byRoom.size());
}

// The least a room-cycle must touch, with the contract's Variable layout: the
// start (virtual table, readable flag) and the value of each of the mapper's
// variables, the value of each sensor, the start and the value of each bus
// point, and one line of the logic's own state; the values a cycle writes are
// stored to. Every field is reached from the room's flat list of its
// variables by a load of its own, none waiting on another, as the cycle's
// code reaches each variable by an instruction of its own: the processor then
// sees every instruction walk memory at the rooms' stride and fetches ahead
// by itself. In memory order every room's variables lie side by side in visit
// order and the rooms one after another; scattered, each variable and logic
// line takes a slot drawn at random from the whole fleet's. Listed, the same
// lines in memory order are loaded by one loop over each room's variables, so
// that one instruction reads a field of every variable, as a loop over a
// list of copies does: the processor finds no stride to follow.
constexpr std::size_t ROOM_VARIABLES = 14;

struct FloorField : zobase::Variable {
    static const char* readable(const zobase::Variable& variable) {
        return reinterpret_cast<const char*>(&(variable.*(&FloorField::info)).readable);
    }
    static const char* valueOf(const zobase::Variable& variable) {
        return reinterpret_cast<const char*>(&(variable.*(&FloorField::value)));
    }
    static int* number(zobase::Variable& variable) {
        return boost::get<int>(&(variable.*(&FloorField::value)));
    }
};

class FloorRooms {
public:
    enum Order { IN_ORDER, SCATTERED, LISTED };

    FloorRooms(int rooms, Order visiting) : order(visiting), logicLines(static_cast<std::size_t>(rooms)) {
        const LogicConfig config = roomConfig(1);
        const auto& instance = config.instances.front();
        const std::vector<std::string> visited = refhost::visitOrder(instance, config.section);
        if (visited.size() != ROOM_VARIABLES) {
            throw std::logic_error("the default room no longer has " + std::to_string(ROOM_VARIABLES) +
                                   " variables");
        }
        for (std::size_t k = 0; k < ROOM_VARIABLES; ++k) {
            roles[k] = roleOf(instance, visited[k]);
        }
        const std::size_t slots = ROOM_VARIABLES * logicLines.size();
        const zobase::VariableInfo described = testsupport::intVariable("floor", zobase::Variant(0));
        std::vector<LeanVariable*> made;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            made.push_back(arena.make<LeanVariable>(described));
        }
        std::vector<std::size_t> variableSlot(slots);
        std::iota(variableSlot.begin(), variableSlot.end(), 0);
        std::vector<std::size_t> logicSlot(logicLines.size());
        std::iota(logicSlot.begin(), logicSlot.end(), 0);
        if (order == SCATTERED) {
            std::mt19937_64 random(33);
            std::shuffle(variableSlot.begin(), variableSlot.end(), random);
            std::shuffle(logicSlot.begin(), logicSlot.end(), random);
        }
        for (std::size_t r = 0; r < logicLines.size(); ++r) {
            Room room;
            for (std::size_t k = 0; k < ROOM_VARIABLES; ++k) {
                room.variables[k] = made[variableSlot[r * ROOM_VARIABLES + k]];
            }
            room.logic = logicLines[logicSlot[r]].bytes;
            placed.push_back(room);
        }
    }
    ~FloorRooms() {
        for (const Room& room : placed) {
            for (LeanVariable* variable : room.variables) {
                variable->~LeanVariable();
            }
        }
    }
    FloorRooms(const FloorRooms&) = delete;
    FloorRooms& operator=(const FloorRooms&) = delete;

    std::size_t rooms() const { return placed.size(); }

    // Distinct cache lines per room: what the floor's time pays for.
    double linesPerRoom() const {
        std::size_t lines = 0;
        for (const Room& room : placed) {
            std::vector<std::uintptr_t> touched{line(room.logic)};
            for (std::size_t k = 0; k < ROOM_VARIABLES; ++k) {
                const zobase::Variable& variable = *room.variables[k];
                if (roles[k].start) {
                    touched.push_back(line(reinterpret_cast<const char*>(&variable)));
                    touched.push_back(line(FloorField::readable(variable)));
                }
                touched.push_back(line(FloorField::valueOf(variable)));
            }
            std::sort(touched.begin(), touched.end());
            lines += static_cast<std::size_t>(std::unique(touched.begin(), touched.end()) - touched.begin());
        }
        return static_cast<double>(lines) / static_cast<double>(rooms());
    }

    void cycle(long long& sum) {
        const std::size_t count = placed.size();
        if (order == LISTED) {
            for (std::size_t r = 0; r < count; ++r) {
                sum += *placed[r].logic;
#pragma GCC unroll 1
                for (std::size_t k = 0; k < ROOM_VARIABLES; ++k) {
                    touchAt(placed[r], k, sum);
                }
            }
            return;
        }
        for (std::size_t r = 0; r < count; ++r) {
            touch(placed[r], sum, std::make_index_sequence<ROOM_VARIABLES>());
        }
    }

private:
    struct Role {
        bool start; // read through its start, or written through its virtual table
        bool written; // its value stored to in a cycle
    };
    struct alignas(64) LogicLine {
        char bytes[64];
    };
    struct Room {
        std::array<LeanVariable*, ROOM_VARIABLES> variables;
        char* logic;
    };

    static std::uintptr_t line(const char* at) { return reinterpret_cast<std::uintptr_t>(at) / 64; }

    static Role roleOf(const LogicConfig::InstanceDefinition& instance, const std::string& name) {
        for (const auto& entry : instance.section.variables) {
            const auto& declaration = entry.second;
            if (declaration.info.name == name) {
                const bool output =
                    entry.first == mapper::OUTPUT_VALUE || entry.first == mapper::OUTPUT_ERROR;
                return Role{true, output || static_cast<bool>(declaration.importName)};
            }
            if (declaration.remoteName && *declaration.remoteName == name) {
                return Role{true, true}; // a bus point
            }
        }
        return Role{false, false}; // a sensor: only its value is read
    }

    void touchAt(const Room& room, std::size_t k, long long& sum) const {
        zobase::Variable& variable = *room.variables[k];
        if (roles[k].start) {
            sum += *reinterpret_cast<const unsigned char*>(&variable) + *FloorField::readable(variable);
        }
        sum += static_cast<unsigned char>(*FloorField::valueOf(variable));
        if (roles[k].written) {
            ++*FloorField::number(variable);
        }
    }

    // Each variable's fields by instructions of its position's own.
    template <std::size_t... K>
    void touch(const Room& room, long long& sum, std::index_sequence<K...>) const {
        sum += *room.logic;
        (touchAt(room, K, sum), ...);
    }

    Order order;
    std::array<Role, ROOM_VARIABLES> roles;
    refhost::VariableArena arena;
    std::vector<LogicLine> logicLines;
    std::vector<Room> placed;
};

void floorRooms(benchmark::State& state, int rooms, FloorRooms::Order order) {
    FloorRooms floor(rooms, order);
    long long sum = 0;
    timeRounds(state, floor.rooms(), [&] {
        floor.cycle(sum);
        benchmark::DoNotOptimize(sum);
    });
    state.counters["lines_per_instance"] = floor.linesPerRoom();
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
    cycleRooms(state, logics, visitedVariables(config, manager.store()), visitUses(config));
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
    cycleRooms(state, logics, visitedVariables(config, manager.store), visitUses(config));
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
        benchmark::RegisterBenchmark(("rooms/floor_in_order/" + count).c_str(), [rooms](
                                                                                    benchmark::State& state) {
            floorRooms(state, rooms, FloorRooms::IN_ORDER);
        })->UseManualTime();
        benchmark::RegisterBenchmark(
            ("rooms/floor_scattered/" + count).c_str(),
            [rooms](benchmark::State& state) { floorRooms(state, rooms, FloorRooms::SCATTERED); })
            ->UseManualTime();
        benchmark::RegisterBenchmark(("rooms/floor_listed/" + count).c_str(), [rooms](
                                                                                  benchmark::State& state) {
            floorRooms(state, rooms, FloorRooms::LISTED);
        })->UseManualTime();
    }
}

} // namespace bench
