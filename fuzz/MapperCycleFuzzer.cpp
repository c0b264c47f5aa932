// Mapper cycles driven by arbitrary values, modes, settings and clock steps.
// Checked on every cycle: only the framework's own errors leave callLogic,
// the store's lock is released, the error code follows the error mode, the
// value follows the value mode, and a smoothing step with smoothDelta >= 0
// never moves the output away from the target nor by more than smoothDelta
// unless it lands on the target.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include <boost/lexical_cast.hpp>
#include <boost/none.hpp>
#include <boost/variant/get.hpp>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "reference-host/VirtualClock.h"
#include "tests/support/IntVariable.h"
#include "tests/support/host/TestHost.h"
#include "zobase/src/Exception.h"
#include "zobase/src/VariableInfo.h"
#include "zobase/src/zologic/LogicConfig.h"
#include "zologics/Korvane/Logic.h"
#include "zologics/Korvane/MapperContract.h"

using zobase::Variant;
using zobase::zologic::LogicConfig;

namespace {

// These values index both KEYS and Host::variables, so their order has to follow KEYS. The
// assertion below compares the counts only, and KEY_COUNT must stay last to be the count.
enum Key {
    OUTPUT_VALUE,
    OUTPUT_ERROR,
    CALIBRATION,
    MANUAL_VALUE,
    MANUAL_ERROR,
    VALUE_MODE,
    ERROR_MODE,
    SMOOTHING,
    INPUT_VALUE,
    INPUT_ERROR,
    KEY_COUNT
};

const auto& KEYS = korvane::mapper::KEYS;
static_assert(korvane::mapper::KEY_COUNT == KEY_COUNT, "one Key per mapper key, in binding order");

// Bounds the work of one run; a shorter input ends it earlier.
const int MAX_OPERATIONS = 96;

// Modes and small numbers most of the time, the int range's edges sometimes.
int takeNumber(korvanefuzz::FuzzInput& in) {
    const std::uint8_t selector = in.byte();
    if (selector < 0x80) {
        // Gives -3 to 12, so modes 0 and 1 come up often, with negative and unknown modes beside
        // them. An exhausted input yields -3.
        return static_cast<int>(selector % 16) - 3;
    }
    if (selector < 0xC0) {
        // The detour through int16_t brings in the sign: 0xFFFF becomes -1, not 65535.
        return static_cast<int>(static_cast<std::int16_t>(in.integer<std::uint16_t>()));
    }
    if (selector < 0xE0) {
        // The offset always points inwards, so the int arithmetic cannot overflow. With a byte of
        // 5, selector 0xC1 gives 2147483642 and 0xC2 gives -2147483643.
        const int edge = (selector & 1) ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
        return edge - ((selector & 1) ? 1 : -1) * static_cast<int>(in.byte());
    }
    return in.integer<std::int32_t>();
}

// A value a host may hand: usually an int, sometimes another alternative.
Variant takeValue(korvanefuzz::FuzzInput& in) {
    const std::uint8_t kind = in.byte();
    // 240 of the 256 kinds give an int. The rest are kept rare because one value of another type
    // switches off the exact value checks until it is overwritten.
    if (kind < 0xF0) {
        return Variant(takeNumber(in));
    }
    switch (kind % 5) {
    case 0:
        return Variant(in.integer<long long>());
    case 1:
        return Variant(in.integer<unsigned int>());
    case 2:
        return Variant(in.integer<unsigned long long>());
    case 3:
        return Variant(in.text(12));
    default:
        return Variant(zobase::types::Alert());
    }
}

std::string takeSetting(korvanefuzz::FuzzInput& in) {
    const std::uint8_t kind = in.byte();
    if (kind < 0xA0) {
        // Gives "-2" to "9", so negative deltas and periods are tried as well as zero.
        return boost::lexical_cast<std::string>(static_cast<int>(kind % 12) - 2);
    }
    if (kind < 0xE0) {
        return boost::lexical_cast<std::string>(takeNumber(in));
    }
    return in.text(12);
}

// Decides which settings the constructor is expected to accept. lexical_cast takes the whole text
// or nothing, so "", "12 " and "2147483648" all count as malformed.
bool settingIsInteger(const std::string& text) {
    try {
        boost::lexical_cast<int>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

bool fitsInt(long long value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// One mapper instance with its own store. The variables point at what the store's add returned, so
// a copied Host would still point into the original's store.
struct Host {
    testhost::Manager manager;
    LogicConfig config;
    testhost::RecordingVariable* variables[KEY_COUNT] = {};

    explicit Host(const std::map<std::string, std::string>& settings) {
        config.header.typeName = korvane::mapper::TYPE;
        config.header.logicName = "fuzz";
        config.header.version = korvane::mapper::VERSION;
        LogicConfig::InstanceDefinition instance;
        instance.name = "room";
        for (int key = 0; key < KEY_COUNT; ++key) {
            // Each key is bound to a variable of its own, and the store and the instance's
            // declaration must use the same name for it.
            const std::string name = std::string("room/") + KEYS[key];
            variables[key] = &manager.store().add(testsupport::intVariable(name));
            instance.section.variables.emplace(
                KEYS[key], LogicConfig::VariableDeclaration{testsupport::intVariable(name), boost::none,
                                                            boost::none, boost::none});
        }
        instance.section.kvSettings = settings;
        config.instances.push_back(instance);
        manager.store().setRecordWrites(false);
    }

    const Variant& value(Key key) const { return variables[key]->current(); }
    // Alternative 0 is int. A true result is the precondition for calling number() on an arbitrary
    // key, since boost::get throws on another alternative.
    bool allInts() const {
        for (int key = 0; key < KEY_COUNT; ++key) {
            if (value(static_cast<Key>(key)).which() != 0) {
                return false;
            }
        }
        return true;
    }
    int number(Key key) const { return boost::get<int>(value(key)); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvanefuzz::FuzzInput in(data, size);
    refhost::virtualclock::enable();
    // Every run starts at the same 1000 seconds, so that a replayed input does not depend on the
    // real clock or on the run before it.
    refhost::virtualclock::setNs(1000LL * 1000000000LL);

    std::map<std::string, std::string> settings;
    // Bit 0 supplies the delta and bit 1 the period, so each can also be left to its default.
    const std::uint8_t present = in.byte();
    if (present & 1) {
        settings["smooth.delta"] = takeSetting(in);
    }
    if (present & 2) {
        settings["smooth.period"] = takeSetting(in);
    }
    // The presence bit is tested first because operator[] would otherwise insert an empty setting,
    // which Host would then receive. The 5 is the step limit assumed when no delta is given and
    // must agree with the mapper's default.
    const int smoothDelta = (present & 1) && settingIsInteger(settings["smooth.delta"])
                                ? boost::lexical_cast<int>(settings["smooth.delta"])
                                : 5;
    const bool settingsValid = (!(present & 1) || settingIsInteger(settings["smooth.delta"])) &&
                               (!(present & 2) || settingIsInteger(settings["smooth.period"]));

    // Declared before logic so that it is destroyed after it: the logic is built on this host's
    // manager and configuration.
    Host host(settings);
    std::unique_ptr<korvane::Logic> logic;
    try {
        logic.reset(new korvane::Logic(host.config.section, host.config.instances.front(), host.manager,
                                       host.config.header));
    } catch (const zobase::LogicException& error) {
        korvanefuzz::checkLocated(error);
        // The constructor may refuse only for a malformed setting; the check after the try holds
        // the reverse, that no malformed setting gets through.
        FUZZ_CHECK(!settingsValid, error.what());
        return 0;
    }
    FUZZ_CHECK(settingsValid, "a malformed setting was accepted");

    for (int operation = 0; operation < MAX_OPERATIONS && !in.empty(); ++operation) {
        // Of the 256 codes, 112 write a variable, 48 move the clock and 96 run a cycle.
        const std::uint8_t code = in.byte();
        if (code < 0x70) {
            // The outputs are among the ten variables written, so a cycle can start from an output
            // the logic never produced itself.
            host.variables[code % KEY_COUNT]->hostWrite(takeValue(in));
        } else if (code < 0xA0) {
            // Steps around the default period, sometimes long waits.
            const long long ms = (code & 1)
                                     ? in.integer<std::uint16_t>() % 12000
                                     : static_cast<long long>(in.integer<std::uint32_t>() % (1u << 31));
            // Odd codes advance by up to 11999 ms, even ones by up to 2147483647 ms, nearly 25
            // days.
            refhost::virtualclock::advanceMs(ms);
        } else {
            // The snapshot is taken before callLogic, which overwrites the outputs that the checks
            // need as starting values. It stays zero and unused when a variable is not an int.
            const bool clean = host.allInts();
            int previous[KEY_COUNT] = {};
            if (clean) {
                for (int key = 0; key < KEY_COUNT; ++key) {
                    previous[key] = host.number(static_cast<Key>(key));
                }
            }
            try {
                logic->callLogic();
            } catch (const zobase::Exception& error) {
                korvanefuzz::checkLocated(error);
                // With ints everywhere a cycle has no reason to fail. After a permitted failure
                // the same logic goes on, so later cycles also test its recovery.
                FUZZ_CHECK(!clean, error.what());
                FUZZ_CHECK(!host.manager.store().isLocked(), "the store stayed locked after a failed cycle");
                continue;
            }
            FUZZ_CHECK(!host.manager.store().isLocked(), "the store stayed locked after a cycle");
            // Checked even when an input had another type: a cycle that ends normally must leave
            // ints in both outputs.
            FUZZ_CHECK(host.value(OUTPUT_VALUE).which() == 0 && host.value(OUTPUT_ERROR).which() == 0,
                       "an output lost its int type");
            if (!clean) {
                continue;
            }

            const int errorMode = previous[ERROR_MODE];
            // Any mode other than 0 and 1, negative ones included, must give error code 8.
            const int expectedError = errorMode == 0   ? previous[INPUT_ERROR]
                                      : errorMode == 1 ? previous[MANUAL_ERROR]
                                                       : 8;
            FUZZ_CHECK(host.number(OUTPUT_ERROR) == expectedError, "error code");

            const int valueMode = previous[VALUE_MODE];
            const long long before = previous[OUTPUT_VALUE];
            const long long after = host.number(OUTPUT_VALUE);
            // Added as long long, so 2147483647 + 1 gives 2147483648 and can be recognised as
            // outside the int range.
            const long long target = static_cast<long long>(previous[CALIBRATION]) + previous[INPUT_VALUE];
            if (valueMode == 1) {
                FUZZ_CHECK(after == previous[MANUAL_VALUE], "manual value");
            } else if (valueMode != 0) {
                FUZZ_CHECK(after == before, "hold");
            } else if (previous[SMOOTHING] == 0) {
                // Sums outside the int range are the implementation's to round.
                FUZZ_CHECK(!fitsInt(target) || after == target, "calibrated value");
            } else if (fitsInt(target) && smoothDelta >= 0 && after != target) {
                // With before 10, target 30 and smoothDelta 5, an output of 15 passes, 16 moves
                // too far and 9 leaves the range. An unchanged 10 passes too.
                const long long low = before < target ? before : target;
                const long long high = before < target ? target : before;
                FUZZ_CHECK(after >= low && after <= high, "a smoothing step moved away from the target");
                // The distance between two ints can reach 4294967295, hence long long.
                const long long moved = after > before ? after - before : before - after;
                FUZZ_CHECK(moved <= smoothDelta, "a smoothing step exceeded smoothDelta");
            }
        }
    }
    return 0;
}
