/*
 * Builds an expectation's sentence from its fields. describe picks the wording by kind, and the
 * helpers write values in the variable's declared type and times in seconds. The sentences end
 * with the interval's text, except for SETTLES, which words its deadline and hold time itself.
 */
#include "simulator/model/Expectation.h"

#include "hostkit/Quoted.h"
#include "hostkit/TimeFormat.h"
#include "zobase/src/LexicalCastHelpers.h"

namespace korvanesim {

namespace {

using korvanekit::inQuotes;

std::string textOf(const Expectation& e, const zobase::Variant& value) {
    return zobase::getVariantAsString(e.type, value);
}

std::string seconds(long long ms) { return korvanekit::formatSeconds(ms) + " s"; }

// firstCycleOnly is tested first because such a check names one moment and toMs is not read for
// it. Otherwise an open end is left unsaid: fromMs 0 with toMs 9000 takes the "until" form.
std::string intervalText(const Expectation& e) {
    if (e.firstCycleOnly) {
        return "at " + seconds(e.fromMs);
    }
    bool openFrom = e.fromMs == 0;
    bool openTo = e.toMs == LLONG_MAX;
    if (openFrom && openTo) {
        return "throughout the run";
    }
    if (openTo) {
        return "from " + seconds(e.fromMs) + " on";
    }
    if (openFrom) {
        return "until " + seconds(e.toMs);
    }
    return "from " + seconds(e.fromMs) + " to " + seconds(e.toMs);
}

} // namespace

std::string Expectation::describe() const {
    switch (kind) {
    case EQUALS:
        return variable + " = " + textOf(*this, value) + " " + intervalText(*this);
    case BETWEEN:
        return variable + " between " + textOf(*this, low) + " and " + textOf(*this, high) + " " +
               intervalText(*this);
    case MAX_STEP:
        return variable + " moves by at most " + std::to_string(maxStep) + " from one cycle to the next " +
               intervalText(*this);
    case SETTLES: {
        // deadlineMs lies on the same time line as fromMs, so the difference is the time allowed:
        // 120000 and 150000 leave 30000 ms. The escaped bytes are the UTF-8 plus-minus sign.
        std::string text = variable + " reaches " + textOf(*this, value) +
                           (tolerance > 0 ? " \xC2\xB1 " + std::to_string(tolerance) : "") + " within " +
                           seconds(deadlineMs - fromMs) + " after " + referenceText;
        if (holdMs > 0) {
            text += " and stays there for " + seconds(holdMs);
        }
        return text;
    }
    case ALERT:
        return "alert " + inQuotes(alertId) + (instance.empty() ? "" : " of instance " + inQuotes(instance)) +
               (present ? " scheduled " : " not scheduled ") + intervalText(*this);
    case LOG:
        // The article follows the level's sound: "an" before INFO and ERROR, "a" before the
        // others.
        return std::string(!present                              ? "no "
                           : level == "INFO" || level == "ERROR" ? "an "
                                                                 : "a ") +
               level + " log line" + (contains.empty() ? "" : " containing " + inQuotes(contains)) + " " +
               intervalText(*this);
    }
    // Reached only when kind holds a value outside the enum, as each listed kind returns above.
    return "?";
}

} // namespace korvanesim
