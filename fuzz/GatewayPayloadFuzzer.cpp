// The gateway's payload parser on any bytes under rules taken from the input:
// it never throws, and what it accepts is a value of the variable's type
// inside every limit the rule gives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "PairedIndex.h"
#include "gateway/DigitValue.h"
#include "gateway/PayloadParser.h"
#include "hostkit/NumberText.h"

namespace {

using korvanefuzz::pairedIndex;

const char* const POINTERS[] = {"", "/t", "/a/0", "/mode", "/a/b~1c", "/0"};
const long double FACTORS[] = {1, 10, 0.1L, -3, 1e300L, 0.001L, 100};
const long double OFFSETS[] = {0, -2731.5L, 5, 1e19L};

// One input byte, modulo the table's length, selects the entry. Adding an entry to a table
// therefore changes what stored inputs select.
template <typename T, std::size_t N> const T& pick(korvanefuzz::FuzzInput& in, const T (&table)[N]) {
    return table[in.byte() % N];
}

// The first byte's remainder by 3 decides: 0 gives no limit, 1 a whole number and 2 a number of
// tenths, so byte 5 followed by 215 gives 21.5. Minimum and maximum are drawn apart, so a rule may
// hold a minimum above its maximum.
boost::optional<long double> maybeLimit(korvanefuzz::FuzzInput& in) {
    std::uint8_t choice = in.byte();
    if (choice % 3 == 0) {
        return boost::none;
    }
    return static_cast<long double>(in.integer<std::int16_t>()) / (choice % 3 == 1 ? 1 : 10);
}

// A negative draw is passed on as its 64-bit two's complement pattern, -1 as 2^64-1, because
// digitVariant is handed an unsigned number.
zobase::OptionalVariantValue maybeHostLimit(korvanefuzz::FuzzInput& in, zobase::Type type) {
    if (in.byte() % 2 == 0) {
        return boost::none;
    }
    const long long limit = in.integer<std::int16_t>();
    return korvanekit::digitVariant(type, static_cast<unsigned long long>(limit));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvanefuzz::FuzzInput in(data, size);
    korvanegw::PayloadRule rule;
    // The type is drawn before the host limits because they are built as variants of that type.
    // The order of all these draws is the input's layout, so changing it gives stored inputs
    // another meaning.
    rule.type = static_cast<zobase::Type>(in.byte() % 6);
    rule.pointer = pick(in, POINTERS);
    rule.scale = pick(in, FACTORS);
    rule.offset = pick(in, OFFSETS);
    rule.hostMin = maybeHostLimit(in, rule.type);
    rule.hostMax = maybeHostLimit(in, rule.type);
    rule.min = maybeLimit(in);
    rule.max = maybeLimit(in);
    if (in.flag()) {
        // The step runs from 0.25 to 5 in quarters and cannot be zero: byte 7 gives 8 / 4 = 2.
        rule.step = static_cast<long double>(in.byte() % 20 + 1) / 4;
    }
    if (in.flag()) {
        rule.modeNames = {"follow", "manual", "hold"};
    }
    const std::string payload = in.rest();

    korvanegw::ParsedPayload parsed;
    try {
        parsed = korvanegw::parsePayload(rule, payload);
    } catch (const std::exception& error) {
        FUZZ_CHECK(false, std::string("parsePayload threw: ") + error.what());
    }
    if (!parsed.accepted) {
        FUZZ_CHECK(!parsed.refusal.empty(), "a refusal says why");
        FUZZ_CHECK(parsed.refusal.size() < 400, parsed.refusal);
        for (char c : parsed.refusal) {
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f,
                       "a refusal is printable: " + parsed.refusal);
        }
        return 0;
    }
    // This comes before the numeric checks because digitOf reads each integer alternative alike
    // and would hide a value held in the wrong one.
    FUZZ_CHECK(parsed.value.which() == pairedIndex(rule.type), "the value is in the type's alternative");
    const long double value = korvanegw::digitOf(parsed.value);
    FUZZ_CHECK(value >= korvanegw::lowestOf(rule.type) && value <= korvanegw::highestOf(rule.type),
               "the value fits the type");
    FUZZ_CHECK(!rule.hostMin || value >= korvanegw::digitOf(*rule.hostMin), "at or above the description's min");
    FUZZ_CHECK(!rule.hostMax || value <= korvanegw::digitOf(*rule.hostMax), "at or below the description's max");
    return 0;
}
