/*
 * Turns payload text, or a number decoded elsewhere, into a value of the host variable's type or
 * into a refusal with its reason. parsePayload finds the number, in the whole payload or at the
 * rule's pointer, or looks up a mode name; judgeNumber then checks it in payload units and, once
 * scaled, in host units. Two forms travel together: the long double serves the limits and the
 * step, the decimal text the exact scaling, so both must describe the same number. Nothing is kept
 * between calls.
 */
#include "gateway/PayloadParser.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "gateway/DigitValue.h"
#include "hostkit/ScaledWhole.h"

namespace korvanegw {

namespace {

ParsedPayload refuse(std::string why) {
    ParsedPayload result;
    result.refusal = std::move(why);
    return result;
}

std::string shown(const std::string& payload) {
    const std::size_t LIMIT = 40;
    std::string text;
    for (std::size_t i = 0; i < payload.size() && i < LIMIT; ++i) {
        unsigned char c = static_cast<unsigned char>(payload[i]);
        text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return "\"" + text + (payload.size() > LIMIT ? "...\"" : "\"");
}

std::string trimmed(const std::string& text) {
    // The four characters JSON itself counts as whitespace.
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The payload's number and its decimal text: a whole payload as written, a
// fraction inside a JSON payload as its double's shortest decimal.
bool numberOf(const nlohmann::json& value, long double& number, std::string& text) {
    if (value.is_number_integer()) {
        // nlohmann's is_number_integer holds for unsigned values too. They are read as such
        // because 18446744073709551615 does not fit a signed long long.
        number = value.is_number_unsigned() ? static_cast<long double>(value.get<unsigned long long>())
                                            : static_cast<long double>(value.get<long long>());
        text = value.dump();
        return true;
    }
    if (value.is_number_float()) {
        // Past a double's range the decimal text still decides: out of range.
        const double x = value.get<double>();
        number = x;
        char digits[32];
        // to_chars writes no terminating zero, so the text ends at the returned pointer. The
        // shortest form of a double takes at most 24 characters, so 32 are enough; 0.1 gives
        // "0.1", not its long binary expansion.
        text.assign(digits, std::to_chars(digits, digits + sizeof digits, x).ptr);
        return true;
    }
    return false;
}

} // namespace

// The match is exact and case-sensitive, and the first one wins: a name listed twice stands for
// its lower position. With the names off, auto, the word "auto" gives 1.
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
    // With exceptions turned off, text that is not JSON (empty text included) gives a discarded
    // document. It is no error yet, as a bare mode name such as auto is not JSON either.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    long double number = 0;
    std::string numberText;
    bool isNumber = false;
    if (rule.pointer.empty()) {
        if (!rule.modeNames.empty()) {
            // Names go before numbers: if the first name is "5", the payload 5 means 0. The name
            // must stand bare here, since a JSON string keeps its quotes in text and matches no
            // unquoted name.
            if (boost::optional<long double> mode = modeNumber(rule, text)) {
                number = *mode;
                numberText = std::to_string(static_cast<long long>(*mode));
                isNumber = true;
            }
        }
        if (!isNumber) {
            korvanekit::SignedWhole ignored;
            if (document.is_discarded() && text[0] != '+' &&
                korvanekit::readScaled(text, korvanekit::Scaling(), ignored) == korvanekit::Reading::OUT_OF_RANGE) {
                // A number past a double's range, which the JSON parser does not take.
                return refuse(shown(payload) + " does not fit a " + zobase::getTypeAsString(rule.type));
            }
            if (document.is_discarded() || !numberOf(document, number, numberText)) {
                return refuse("the payload " + shown(payload) + " is not a number");
            }
            // Replaces the double's shortest text, so that digits a double cannot hold still reach
            // the exact scaling in judgeNumber.
            numberText = text; // valid JSON, so within the decimal syntax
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
        if (at == nullptr) {
            return refuse("the payload " + shown(payload) + " has nothing at " + rule.pointer);
        }
        const nlohmann::json& found = *at;
        // A string here can only be a mode name: "21.5" in quotes is refused as not a number
        // unless it is listed as one.
        if (found.is_string() && !rule.modeNames.empty()) {
            if (boost::optional<long double> mode = modeNumber(rule, found.get<std::string>())) {
                number = *mode;
                numberText = std::to_string(static_cast<long long>(*mode));
                isNumber = true;
            }
        }
        if (!isNumber && !numberOf(found, number, numberText)) {
            return refuse("the value " + shown(found.dump()) + " at " + rule.pointer + " is not a number");
        }
    }

    // A mode's number gets no shortcut: min, max, step, scale and the host limits apply to it as
    // to a written one.
    return judgeNumber(rule, number, numberText);
}

ParsedPayload judgeNumber(const PayloadRule& rule, long double number) {
    return judgeNumber(rule, number, formatNumber(number));
}

ParsedPayload judgeNumber(const PayloadRule& rule, long double number, const std::string& numberText) {
    if (rule.min && number < *rule.min) {
        return refuse(formatNumber(number) + " is below the binding's min " + formatNumber(*rule.min));
    }
    if (rule.max && number > *rule.max) {
        return refuse(formatNumber(number) + " is above the binding's max " + formatNumber(*rule.max));
    }
    // Steps count from min, or from 0 without one. With min 5 and step 0.5, 21.5 is 33 steps up
    // and passes, while 21.7 is 33.4 and is refused. The tolerance is needed because a step such
    // as 0.1 has no exact binary form; it grows with the number of steps, as the rounding error
    // does.
    if (rule.step) {
        long double steps = (number - (rule.min ? *rule.min : 0)) / *rule.step;
        if (std::fabs(steps - std::round(steps)) > 1e-9L * std::fmax(1.0L, std::fabs(steps))) {
            return refuse(formatNumber(number) + " is not a multiple of the step " +
                          formatNumber(*rule.step));
        }
    }
    korvanekit::SignedWhole host;
    const korvanekit::Reading reading =
        korvanekit::readScaled(numberText, korvanekit::Scaling(static_cast<double>(rule.scale),
                                                               static_cast<double>(rule.offset)), host);
    if (reading == korvanekit::Reading::TOO_MANY_DIGITS) {
        return refuse(shown(numberText) + " has more than " + std::to_string(korvanekit::MAX_SIGNIFICANT_DIGITS) +
                      " significant digits");
    }
    const korvanekit::WholeLimits limits(rule.type, rule.hostMin, rule.hostMax);
    // host counts only when the reading is VALUE; the other outcomes left at this point are
    // reported as not fitting the type.
    const korvanekit::WholeLimits::Fit fit =
        reading == korvanekit::Reading::VALUE ? limits.fit(host) : korvanekit::WholeLimits::OUTSIDE_TYPE;
    if (fit == korvanekit::WholeLimits::OUTSIDE_TYPE) {
        return refuse(formatNumber(number) + " does not fit a " + zobase::getTypeAsString(rule.type));
    }
    if (fit != korvanekit::WholeLimits::FITS) {
        const bool below = fit == korvanekit::WholeLimits::BELOW_MIN;
        return refuse(formatNumber(number) + " gives " + korvanekit::wholeText(host) +
                      (below ? ", below the variable's min " : ", above the variable's max ") +
                      korvanekit::wholeText(below ? limits.low() : limits.high()));
    }
    ParsedPayload result;
    result.accepted = true;
    result.value = limits.variant(host);
    return result;
}

} // namespace korvanegw
