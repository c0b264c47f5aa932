/*
 * Turns the bytes of one payload into a value of the host variable's type, or into a refusal that
 * carries the reason. parsePayload first finds the number, in the whole text or at the rule's JSON
 * pointer, and accepts a mode name in its place. It then checks the limits and step in payload
 * units, scales and rounds, and checks the type's range and the limits in host units. The first
 * check that fails ends the work through refuse. No state is kept between calls.
 */
#include "gateway/PayloadParser.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "gateway/DigitValue.h"

namespace korvanegw {

namespace {

// accepted keeps its default of false, so the reason is the only field to fill in.
ParsedPayload refuse(std::string why) {
    ParsedPayload result;
    result.refusal = std::move(why);
    return result;
}

// Quotes a payload for a refusal text: at most 40 bytes, with each byte outside printable ASCII
// shown as '?', so that line breaks or binary data cannot split a log line. A two-byte UTF-8
// letter therefore gives two question marks.
std::string shown(const std::string& payload) {
    const std::size_t LIMIT = 40;
    std::string text;
    for (std::size_t i = 0; i < payload.size() && i < LIMIT; ++i) {
        unsigned char c = static_cast<unsigned char>(payload[i]);
        text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return "\"" + text + (payload.size() > LIMIT ? "...\"" : "\"");
}

// Text made of blanks alone gives an empty string, which is not valid JSON.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The payload's number, exactly for integers, or a refusal.
bool numberOf(const nlohmann::json& value, long double& number) {
    if (value.is_number_integer()) {
        // Integers above the signed 64-bit maximum are held as unsigned; read as signed they would
        // turn negative.
        number = value.is_number_unsigned() ? static_cast<long double>(value.get<unsigned long long>())
                                            : static_cast<long double>(value.get<long long>());
        return true;
    }
    if (value.is_number_float()) {
        number = value.get<double>();
        return std::isfinite(number);
    }
    return false;
}

} // namespace

// The match is exact, including case, and the first of two equal names wins. With the names "off"
// and "heat", "heat" gives 1 and "Heat" gives none.
boost::optional<long double> modeNumber(const PayloadRule& rule, const std::string& word) {
    for (std::size_t i = 0; i < rule.modeNames.size(); ++i) {
        if (rule.modeNames[i] == word) {
            return static_cast<long double>(i);
        }
    }
    return boost::none;
}

ParsedPayload parsePayload(const PayloadRule& rule, const std::string& payload) {
    if (payload.size() > MAX_PAYLOAD_BYTES) {
        return refuse("the payload of " + std::to_string(payload.size()) + " bytes is longer than the " +
                      std::to_string(MAX_PAYLOAD_BYTES) + " a value may take");
    }
    const std::string text = trimmed(payload);
    // With exceptions off, text that is not JSON gives a discarded value instead of a throw. That
    // is not yet a refusal: a bare mode name is not JSON either, and is tried before the discarded
    // value is looked at.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    long double number = 0;
    bool isNumber = false;
    if (rule.pointer.empty()) {
        if (!rule.modeNames.empty()) {
            if (boost::optional<long double> mode = modeNumber(rule, text)) {
                number = *mode;
                isNumber = true;
            }
        }
        if (!isNumber) {
            if (document.is_discarded() || !numberOf(document, number)) {
                return refuse("the payload " + shown(payload) + " is not a number");
            }
            isNumber = true;
        }
    } else {
        if (document.is_discarded()) {
            return refuse("the payload " + shown(payload) + " is not JSON");
        }
        const nlohmann::json* at = nullptr;
        try {
            nlohmann::json::json_pointer pointer(rule.pointer);
            if (document.contains(pointer)) {
                at = &document.at(pointer);
            }
        } catch (const nlohmann::json::exception&) {
            // A token that cannot index what the payload holds there: nothing at the pointer.
        }
        // A JSON null at the pointer counts as found, so it is refused further down as not a
        // number.
        if (at == nullptr) {
            return refuse("the payload " + shown(payload) + " has nothing at " + rule.pointer);
        }
        const nlohmann::json& found = *at;
        if (found.is_string() && !rule.modeNames.empty()) {
            if (boost::optional<long double> mode = modeNumber(rule, found.get<std::string>())) {
                number = *mode;
                isNumber = true;
            }
        }
        if (!isNumber && !numberOf(found, number)) {
            return refuse("the value " + shown(found.dump()) + " at " + rule.pointer + " is not a number");
        }
    }

    // A mode name has become its number by now and passes through the same limits, step and
    // scaling as a number sent directly.
    if (rule.min && number < *rule.min) {
        return refuse(formatNumber(number) + " is below the binding's min " + formatNumber(*rule.min));
    }
    if (rule.max && number > *rule.max) {
        return refuse(formatNumber(number) + " is above the binding's max " + formatNumber(*rule.max));
    }
    if (rule.step) {
        // Steps are counted from min: with min 5 and step 2, 9 gives 2 steps and passes, while 8
        // gives 1.5 and is refused. The tolerance, which grows with the step count, is there
        // because decimal fractions such as 0.1 have no exact binary form.
        long double steps = (number - (rule.min ? *rule.min : 0)) / *rule.step;
        if (std::fabs(steps - std::round(steps)) > 1e-9L * std::fmax(1.0L, std::fabs(steps))) {
            return refuse(formatNumber(number) + " is not a multiple of the step " +
                          formatNumber(*rule.step));
        }
    }
    long double host = number;
    if (rule.scale != 1 || rule.offset != 0) {
        host = number * rule.scale + rule.offset;
    }
    host = std::round(host);
    // Tested after rounding, since the rounded number is what gets stored: 255.4 fits a type whose
    // highest value is 255. A product that overflowed is caught as not finite.
    if (!std::isfinite(host) || host < lowestOf(rule.type) || host > highestOf(rule.type)) {
        return refuse(formatNumber(number) + " does not fit a " + zobase::getTypeAsString(rule.type));
    }
    if (rule.hostMin && host < *rule.hostMin) {
        return refuse(formatNumber(number) + " gives " + formatNumber(host) + ", below the variable's min " +
                      formatNumber(*rule.hostMin));
    }
    if (rule.hostMax && host > *rule.hostMax) {
        return refuse(formatNumber(number) + " gives " + formatNumber(host) + ", above the variable's max " +
                      formatNumber(*rule.hostMax));
    }
    ParsedPayload result;
    result.accepted = true;
    result.value = variantOf(rule.type, host);
    return result;
}

} // namespace korvanegw
