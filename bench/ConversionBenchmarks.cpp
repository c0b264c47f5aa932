/*
 * Registers benchmarks for the library's conversions between text and Variant, and for writing and
 * parsing an alert. Numeric conversions to and from strings are paired with a std::from_chars or
 * std::to_chars baseline fed the same data. Registration only stores closures that own copies of
 * their inputs. When the framework later runs one, it times the operation in the benchmark loop
 * and then repeats it a fixed number of times with heap counting on, to report allocations per
 * operation.
 */
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

#include "heap-counter/HeapCount.h"
#include "bench/Registration.h"
#include "zobase/src/LexicalCastHelpers.h"
#include "zobase/src/types/Alert.h"

namespace bench {

namespace {

using zobase::Type;
using zobase::Variant;

constexpr int COUNTED_OPS = 100;

template <typename Operation> void countAllocations(benchmark::State& state, Operation operation) {
    heapcount::start();
    for (int i = 0; i < COUNTED_OPS; ++i) {
        operation();
    }
    const heapcount::Totals totals = heapcount::stop();
    state.counters["allocs_per_op"] = static_cast<double>(totals.allocations) / COUNTED_OPS;
}

template <typename Operation> void runOperation(benchmark::State& state, Operation operation) {
    for (auto _ : state) {
        operation();
    }
    // Counting comes after the timed loop, so the counted calls add nothing to the measured time.
    countAllocations(state, operation);
}

// The closure holds the operation by value because the framework calls it after the registering
// function has returned.
template <typename Operation> void add(const std::string& name, Operation operation) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [operation](benchmark::State& state) { runOperation(state, operation); });
}

zobase::types::Alert sampleAlert() {
    return zobase::types::Alert(zobase::types::NM_SMS, "+4930123456", "Supply temperature sensor failed",
                                "5c3e2a1b-7d4f-4e8a-9b0c-1d2e3f405162", 5);
}

// One number in two forms: text and value must stand for the same number. isSigned and wide must
// name the alternative stored in value, since boost::get throws on any other; wide and not signed,
// for example, means unsigned long long.
struct NumericCase {
    const char* typeName;
    Type type;
    const char* text;
    Variant value;
    bool hex;
    bool isSigned;
    bool wide;
};

// The std baselines do what the conversion must do for the same text: parse
// it into the alternative, or write the alternative into a std::string.
template <typename T> T fromChars(const std::string& text, int base) {
    const char* first = text.data();
    // std::from_chars accepts no "0x" prefix in base 16, so parsing starts behind it: "0x0001e240"
    // is read from "0001e240" and gives 123456.
    if (base == 16) {
        first += 2;
    }
    T result{};
    const std::from_chars_result done = std::from_chars(first, text.data() + text.size(), result, base);
    // A text that is not a number or does not fit T ends the run, so that no baseline figure comes
    // from a failed parse.
    if (done.ec != std::errc()) {
        std::abort();
    }
    return result;
}

// width counts hexadecimal digits without the prefix and must not be smaller than the digits of
// number; decimal output ignores it. The buffer holds the longest cases: 20 characters for a
// 64-bit decimal, 18 for "0x" and 16 digits.
template <typename T> std::string toChars(T number, bool hex, int width) {
    char buffer[24];
    char* begin = buffer;
    if (hex) {
        *begin++ = '0';
        *begin++ = 'x';
    }
    const std::to_chars_result done = std::to_chars(begin, buffer + sizeof(buffer), number, hex ? 16 : 10);
    if (hex) {
        // Left-pad with zeros to the fixed width of the hexadecimal form.
        const int digits = static_cast<int>(done.ptr - begin);
        // Source and target overlap, hence memmove. With 0x1e240 and width 8, the 5 digits move 3
        // places right and the gap is filled with zeros, giving "0x0001e240".
        std::memmove(begin + (width - digits), begin, digits);
        std::memset(begin, '0', width - digits);
        return std::string(buffer, begin + width);
    }
    // std::to_chars writes no terminating null, so the end of the text comes from done.ptr.
    return std::string(buffer, done.ptr);
}

// Everything the closures need is copied here, since they outlive the caller's table that c refers
// to.
void addNumeric(const NumericCase& c) {
    const std::string text = c.text;
    // Built outside the closure, so the timed operation does not pay for wrapping the text.
    const zobase::OptionalStringValue optionalText(text);
    const Type type = c.type;
    const Variant value = c.value;
    const std::string typeName = c.typeName;
    add("conv/fromString/" + typeName, [type, optionalText] {
        Variant result = zobase::getVariantFromString(type, optionalText);
        benchmark::DoNotOptimize(result);
    });
    const int base = c.hex ? 16 : 10;
    add("conv/fromString/" + typeName + "/from_chars", [text, base, c] {
        if (c.wide && c.isSigned) {
            benchmark::DoNotOptimize(fromChars<long long>(text, base));
        } else if (c.wide) {
            benchmark::DoNotOptimize(fromChars<unsigned long long>(text, base));
        } else if (c.isSigned) {
            benchmark::DoNotOptimize(fromChars<int>(text, base));
        } else {
            benchmark::DoNotOptimize(fromChars<unsigned int>(text, base));
        }
    });
    add("conv/asString/" + typeName, [type, value] {
        std::string result = zobase::getVariantAsString(type, value);
        benchmark::DoNotOptimize(result);
    });
    add("conv/asString/" + typeName + "/to_chars", [value, c] {
        std::string result;
        // Fixed digit count of the hexadecimal form: 16 for 64-bit values, 8 for 32-bit ones.
        const int width = c.wide ? 16 : 8;
        if (c.wide && c.isSigned) {
            result = toChars(boost::get<long long>(value), c.hex, width);
        } else if (c.wide) {
            result = toChars(boost::get<unsigned long long>(value), c.hex, width);
        } else if (c.isSigned) {
            result = toChars(boost::get<int>(value), c.hex, width);
        } else {
            result = toChars(boost::get<unsigned int>(value), c.hex, width);
        }
        benchmark::DoNotOptimize(result);
    });
    // Numbers reach getVariantAsDigit as the alternative of their type.
    add("conv/asDigit/" + typeName, [value] { benchmark::DoNotOptimize(zobase::getVariantAsDigit(value)); });
    // The typed overload gets an int for every target type, so the input stays the same while the
    // requested type varies.
    const Variant fromInt(-123456);
    add("conv/asDigitTyped/" + typeName, [type, fromInt] {
        Variant result = zobase::getVariantAsDigit(type, fromInt);
        benchmark::DoNotOptimize(result);
    });
}

} // namespace

// Has to run before the framework starts its benchmarks, as it only registers them.
void registerConversionBenchmarks() {
    // The values need the range of their types: 3123456789 exceeds a 32-bit int, and
    // 12345678901234567890 exceeds a signed 64-bit integer. The hexadecimal rows carry leading
    // zeros up to 8 or 16 digits, the form toChars writes.
    const NumericCase cases[] = {
        {"T_INT", zobase::T_INT, "-123456", Variant(-123456), false, true, false},
        {"T_UINT", zobase::T_UINT, "3123456789", Variant(3123456789u), false, false, false},
        {"T_UINTHEX", zobase::T_UINTHEX, "0x0001e240", Variant(0x1e240u), true, false, false},
        {"T_LONGLONG", zobase::T_LONGLONG, "-1234567890123", Variant(-1234567890123LL), false, true, true},
        {"T_ULONGLONG", zobase::T_ULONGLONG, "12345678901234567890", Variant(12345678901234567890ULL), false,
         false, true},
        {"T_ULONGLONGHEX", zobase::T_ULONGLONGHEX, "0x0000011f71fb04cb", Variant(0x11f71fb04cbULL), true,
         false, true},
    };
    for (const NumericCase& c : cases) {
        addNumeric(c);
    }

    const std::string plain = "Supply line north";
    add("conv/fromString/T_STRING", [plain] {
        // Here the wrapper is built inside the timed operation, unlike in addNumeric, so its cost
        // is part of the result.
        Variant result = zobase::getVariantFromString(zobase::T_STRING, zobase::OptionalStringValue(plain));
        benchmark::DoNotOptimize(result);
    });
    const Variant plainValue(plain);
    add("conv/asString/T_STRING", [plainValue] {
        std::string result = zobase::getVariantAsString(zobase::T_STRING, plainValue);
        benchmark::DoNotOptimize(result);
    });
    // Too large for 32 bits, so the baseline parses it as long long.
    const std::string digits = "-1234567890123";
    const Variant digitText(digits);
    add("conv/asDigit/T_STRING",
        [digitText] { benchmark::DoNotOptimize(zobase::getVariantAsDigit(digitText)); });
    add("conv/asDigit/T_STRING/from_chars",
        [digits] { benchmark::DoNotOptimize(fromChars<long long>(digits, 10)); });

    const zobase::types::Alert alert = sampleAlert();
    // The parse benchmarks read what toString itself produced, so reading and writing work on the
    // same JSON.
    const std::string json = alert.toString();
    add("conv/fromString/T_ALERT", [json] {
        Variant result = zobase::getVariantFromString(zobase::T_ALERT, zobase::OptionalStringValue(json));
        benchmark::DoNotOptimize(result);
    });
    const Variant alertValue(alert);
    add("conv/asString/T_ALERT", [alertValue] {
        std::string result = zobase::getVariantAsString(zobase::T_ALERT, alertValue);
        benchmark::DoNotOptimize(result);
    });
    add("alert/write", [alert] {
        std::string result = alert.toString();
        benchmark::DoNotOptimize(result);
    });
    add("alert/parse", [json] {
        zobase::types::Alert result(json);
        benchmark::DoNotOptimize(result);
    });
}

} // namespace bench
