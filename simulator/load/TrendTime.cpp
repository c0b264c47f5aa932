/*
 * Turns the text of a time into whole milliseconds, or nanoseconds for clock readings, in integer
 * arithmetic throughout, so finer digits are cut off and never rounded. Plain numbers go through
 * one decimal reader; ISO timestamps and times written to a pattern are split into calendar
 * fields, checked against the calendar, and turned into a day count from which the UTC offset is
 * subtracted. Each parser must consume its text to the last byte, and a refusal returns false with
 * the reason in why. Output values mean something only after true, since some are written before a
 * later check fails.
 */
#include "simulator/load/TrendTime.h"

#include <cctype>

namespace korvanesim {

namespace {

// Compares with the ASCII digits directly, so the locale has no say and a negative char needs no
// cast, as std::isdigit would require.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly n digits at text[at...], as a number.
bool fixedDigits(boost::string_view text, std::size_t at, std::size_t n, int& value) {
    // With too little text value is left untouched, and after a non-digit it holds a partial
    // number, so callers read it only on true.
    if (at + n > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!isDigit(text[i])) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so the 399 makes it
    // round down for negative years: January of year 0 becomes year -1, era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March is month 0 and February month 11, and (153 * month + 2) /
    // 5 gives the days before that month, 0 for March and 31 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 itself comes out as 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Needs m from 1 to 12, as it indexes the table; callers test the month first and rely on ||
// stopping there.
unsigned daysInMonth(int y, int m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Whole units and up to `keep` decimals of a fraction, finer digits dropped;
// at most 18 digits in all so the result fits 64 bits.
bool decimalUnits(boost::string_view text, int keep, const char* expected, long long& units,
                  std::string& why) {
    std::size_t i = 0;
    long long whole = 0;
    while (i < text.size() && isDigit(text[i])) {
        // Leaves room for the decimals: 15 whole digits when keep is 3, 9 when it is 9. Leading
        // zeros count too.
        if (static_cast<int>(i) == 18 - keep) {
            why = "the number of seconds is too large";
            return false;
        }
        whole = whole * 10 + (text[i] - '0');
        ++i;
    }
    // Empty text ends here, as does a leading sign or decimal point.
    if (i == 0) {
        why = expected;
        return false;
    }
    long long fraction = 0;
    int kept = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t first = i;
        while (i < text.size() && isDigit(text[i])) {
            // Digits past keep are still walked over, so they must be digits but do not change the
            // result.
            if (kept < keep) {
                fraction = fraction * 10 + (text[i] - '0');
                ++kept;
            }
            ++i;
        }
        if (i == first) {
            why = "expected digits after the decimal point";
            return false;
        }
    }
    // Anything left over is refused, such as an exponent or a unit after the number.
    if (i != text.size()) {
        why = expected;
        return false;
    }
    // Pads a short fraction to keep digits. With keep 3, "12.5" has fraction 5, padded to 500, and
    // the result is 12 * 1000 + 500 = 12500.
    for (; kept < keep; ++kept) {
        fraction *= 10;
    }
    long long scale = 1;
    for (int k = 0; k < keep; ++k) {
        scale *= 10;
    }
    units = whole * scale + fraction;
    return true;
}

bool parseTimestamp(boost::string_view text, long long& ms, std::string& why) {
    // YYYY-MM-DDThh:mm:ss
    int year, month, day, hour, minute, second;
    // The length test comes first, so the separators can be indexed directly. The fields have no
    // initial values and are all set once this whole condition has passed.
    if (text.size() < 19 || !fixedDigits(text, 0, 4, year) || text[4] != '-' ||
        !fixedDigits(text, 5, 2, month) || text[7] != '-' || !fixedDigits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != ' ') || !fixedDigits(text, 11, 2, hour) || text[13] != ':' ||
        !fixedDigits(text, 14, 2, minute) || text[16] != ':' || !fixedDigits(text, 17, 2, second)) {
        why = "expected an ISO 8601 timestamp YYYY-MM-DDThh:mm:ss with an offset (Z, +hh:mm or +hhmm)";
        return false;
    }
    // The month is tested before daysInMonth uses it. A leap second (:60) and 24:00 are refused as
    // well.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        why = "the date or time of day does not exist";
        return false;
    }
    std::size_t i = 19;
    long long millis = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t first = i;
        int kept = 0;
        while (i < text.size() && isDigit(text[i])) {
            if (kept < 3) {
                millis = millis * 10 + (text[i] - '0');
                ++kept;
            }
            ++i;
        }
        if (i == first) {
            why = "expected digits after the decimal point";
            return false;
        }
        // ".25" gives 25 after two digits and is padded to 250 ms.
        for (; kept < 3; ++kept) {
            millis *= 10;
        }
    }
    int offsetMinutes = 0;
    if (i < text.size() && text[i] == 'Z') {
        ++i;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        int sign = text[i] == '-' ? -1 : 1;
        int oh, om;
        if (!fixedDigits(text, i + 1, 2, oh)) {
            why = "expected the offset as +hh:mm or +hhmm";
            return false;
        }
        // Skips the sign and two hour digits; the colon is optional, so +02:00 and +0200 both end
        // up at the minutes.
        std::size_t at = i + 3;
        if (at < text.size() && text[at] == ':') {
            ++at;
        }
        if (!fixedDigits(text, at, 2, om) || oh > 23 || om > 59) {
            why = "expected the offset as +hh:mm or +hhmm";
            return false;
        }
        i = at + 2;
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        why =
            "the timestamp has no UTC offset (Z, +hh:mm or +hhmm); a local time is ambiguous at "
            "daylight-saving changes";
        return false;
    }
    if (i != text.size()) {
        why = "unexpected text after the timestamp's offset";
        return false;
    }
    // The offset is east of UTC, so it is subtracted: 02:30 at +02:00 is 9000 - 7200 = 1800 s into
    // the UTC day, or 00:30.
    long long seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60LL;
    ms = seconds * 1000 + millis;
    return true;
}

} // namespace

bool parseTrendTime(boost::string_view text, TrendTime& time, std::string& why) {
    // A digit first and a dash at the fifth byte select the timestamp form; a bare "2026" is thus
    // read as seconds. The choice also decides which message a malformed time gets.
    if (text.size() >= 5 && text[4] == '-' && isDigit(text[0])) {
        time.form = TrendTimeForm::TIMESTAMP;
        return parseTimestamp(text, time.ms, why);
    }
    time.form = TrendTimeForm::SECONDS;
    return decimalUnits(text, 3,
                        "expected seconds (digits with an optional fraction) or an ISO 8601 timestamp with "
                        "offset",
                        time.ms, why);
}

const char* unitName(TrendTimeUnit unit) {
    switch (unit) {
    case TrendTimeUnit::SECONDS:
        return "s";
    case TrendTimeUnit::MILLISECONDS:
        return "ms";
    case TrendTimeUnit::MICROSECONDS:
        return "us";
    case TrendTimeUnit::NANOSECONDS:
        return "ns";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "s";
}

bool parseTrendTime(boost::string_view text, TrendTimeUnit unit, TrendTime& time, std::string& why) {
    // A timestamp is recognised whatever the unit, so the unit applies to plain numbers only.
    if (unit == TrendTimeUnit::SECONDS || (text.size() >= 5 && text[4] == '-' && isDigit(text[0]))) {
        return parseTrendTime(text, time, why);
    }
    // Counts in finer units keep the SECONDS form, because time.ms is milliseconds from 0 in
    // either case.
    time.form = TrendTimeForm::SECONDS;
    // Nanoseconds since 1970 take 19 digits: whole numbers up to 2^64, then scaled down.
    unsigned long long whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so whole * 10 + digit cannot wrap: 18446744073709551615 still
        // passes, and one more is refused.
        if (whole > (~0ULL - digit) / 10) {
            why = std::string("the number of ") + unitName(unit) + " is too large";
            return false;
        }
        whole = whole * 10 + digit;
    }
    // No fraction is taken here; "12.5" stops at the point and is refused.
    if (i == 0 || i != text.size()) {
        why = std::string("expected a whole number of ") + unitName(unit) + " (the scenario's \"unit\")";
        return false;
    }
    // The division drops what is finer than a millisecond: 1798675200123456789 ns becomes
    // 1798675200123 ms.
    const unsigned long long perMs =
        unit == TrendTimeUnit::MILLISECONDS ? 1 : unit == TrendTimeUnit::MICROSECONDS ? 1000 : 1000000;
    // Keeps the result well inside a signed 64-bit value. Only milliseconds can reach this limit,
    // since the other units have been divided by at least 1000.
    if (whole / perMs > (1ULL << 62)) {
        why = std::string("the number of ") + unitName(unit) + " is too large";
        return false;
    }
    time.ms = static_cast<long long>(whole / perMs);
    return true;
}

namespace {

// Up to n digits (at least one), as a number.
bool someDigits(boost::string_view text, std::size_t& at, std::size_t n, int& value) {
    // Moves at past the digits it takes; with no digit at stays put, so an error message can point
    // there.
    std::size_t from = at;
    value = 0;
    while (at < text.size() && at - from < n && isDigit(text[at])) {
        value = value * 10 + (text[at++] - '0');
    }
    return at > from;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool monthName(boost::string_view text, std::size_t& at, int& month) {
    static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    for (int m = 0; m < 12; ++m) {
        const std::string name = names[m];
        std::size_t n = 0;
        while (at + n < text.size() && n < name.size() && lower(text[at + n]) == name[n]) {
            ++n;
        }
        // Takes the full name, or exactly three letters with no further letter behind them: "Sep"
        // and "Sep5" match, "Sept" does not. A failed match leaves at unmoved.
        if (n == name.size() || (n == 3 && (at + n >= text.size() || !std::isalpha(static_cast<unsigned char>(text[at + n]))))) {
            at += n;
            month = m + 1;
            return true;
        }
    }
    return false;
}

} // namespace

bool parsePatternTime(boost::string_view text, const std::string& pattern, const std::map<std::string, int>& zones,
                      TrendTime& time, std::string& why, bool* local) {
    // Fields the pattern leaves out keep these values, so a date alone means midnight; year -1
    // marks a year never read.
    int year = -1, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
    int half = -1; // %p: 0 AM, 1 PM
    bool twelveHour = false;
    bool haveOffset = false;
    int offsetMinutes = 0;
    std::size_t at = 0;
    // Reports the current value of at, counted from 1, so a failing field must leave at where the
    // trouble begins.
    auto wrong = [&](const std::string& what) {
        why = "expected " + what + " at byte " + std::to_string(at + 1) + ", as the pattern \"" + pattern + "\" says";
        return false;
    };
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        if (c == ' ') {
            if (at >= text.size() || text[at] != ' ') {
                return wrong("a space");
            }
            // One space in the pattern takes the whole run, so single-digit days padded with a
            // space are read too.
            while (at < text.size() && text[at] == ' ') {
                ++at;
            }
            continue;
        }
        // A lone % at the pattern's end is matched literally, like any other plain character.
        if (c != '%' || p + 1 == pattern.size()) {
            if (at >= text.size() || text[at] != c) {
                return wrong(std::string("\"") + c + "\"");
            }
            ++at;
            continue;
        }
        const char field = pattern[++p];
        int value = 0;
        switch (field) {
        case 'Y':
            if (!fixedDigits(text, at, 4, year)) {
                return wrong("a four-digit year");
            }
            at += 4;
            break;
        case 'y':
            if (!fixedDigits(text, at, 2, value)) {
                return wrong("a two-digit year");
            }
            year = 2000 + value;
            at += 2;
            break;
        case 'm':
        case 'd':
        case 'H':
        case 'I':
        case 'M':
        case 'S':
            // Takes as many as two digits greedily, so "3/7" fits %m/%d, but "930" under %H%M
            // gives hour 93 and is refused by the range check below.
            if (!someDigits(text, at, 2, value)) {
                return wrong(std::string("the number for %") + field);
            }
            (field == 'm' ? month : field == 'd' ? day : field == 'M' ? minute : field == 'S' ? second : hour) = value;
            twelveHour = twelveHour || field == 'I';
            break;
        case 'b':
            if (!monthName(text, at, month)) {
                return wrong("a month's name");
            }
            break;
        case 'p':
            if (at + 2 > text.size() || lower(text[at + 1]) != 'm' ||
                (lower(text[at]) != 'a' && lower(text[at]) != 'p')) {
                return wrong("AM or PM");
            }
            half = lower(text[at]) == 'p' ? 1 : 0;
            at += 2;
            break;
        case 'f': {
            std::size_t from = at;
            int kept = 0;
            while (at < text.size() && isDigit(text[at])) {
                // kept counts every digit, also those dropped, so after more than three the
                // padding loop does nothing.
                if (kept++ < 3) {
                    millis = millis * 10 + (text[at] - '0');
                }
                ++at;
            }
            if (at == from) {
                return wrong("fraction digits");
            }
            for (; kept < 3; ++kept) {
                millis *= 10;
            }
            break;
        }
        case 'z': {
            // Z leaves offsetMinutes at 0, yet haveOffset must still be set so that the time is
            // not taken for local.
            if (at < text.size() && text[at] == 'Z') {
                ++at;
            } else {
                int oh = 0, om = 0;
                if (at >= text.size() || (text[at] != '+' && text[at] != '-') || !fixedDigits(text, at + 1, 2, oh)) {
                    return wrong("an offset +hh:mm");
                }
                const int sign = text[at] == '-' ? -1 : 1;
                at += 3;
                if (at < text.size() && text[at] == ':') {
                    ++at;
                }
                if (!fixedDigits(text, at, 2, om) || oh > 23 || om > 59) {
                    return wrong("an offset +hh:mm");
                }
                at += 2;
                offsetMinutes = sign * (oh * 60 + om);
            }
            haveOffset = true;
            break;
        }
        case 'Z': {
            std::size_t from = at;
            while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) {
                ++at;
            }
            const std::string name(text.data() + from, at - from);
            auto zone = zones.find(name);
            if (zone == zones.end()) {
                // Goes back to the start of the name, so the message points at it and not behind
                // it.
                at = from;
                return wrong(name.empty() ? std::string("a zone abbreviation")
                                          : "a zone abbreviation the trend's \"zones\" names (\"" + name +
                                                "\" is not among them; abbreviations are ambiguous, so each needs its offset)");
            }
            offsetMinutes = zone->second;
            haveOffset = true;
            break;
        }
        case '%':
            if (at >= text.size() || text[at] != '%') {
                return wrong("\"%\"");
            }
            ++at;
            break;
        default:
            why = std::string("the pattern's %") + field + " is not a field it knows";
            return false;
        }
    }
    // Text remaining after the pattern is used up is refused.
    if (at != text.size()) {
        return wrong("the end of the time");
    }
    if (year < 0) {
        why = "the pattern \"" + pattern + "\" gives no year (%Y or %y)";
        return false;
    }
    if (twelveHour) {
        if (half < 0 || hour < 1 || hour > 12) {
            why = "a 12-hour time (%I) needs an hour from 1 to 12 and %p";
            return false;
        }
        // 12 counts as 0 before the half day is added: 12 AM gives 0, 12 PM gives 12 and 1 PM
        // gives 13. Without %I, a %p is read but changes nothing.
        hour = hour % 12 + 12 * half;
    }
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        why = "the date or time of day does not exist";
        return false;
    }
    // Written only once every field has passed, so a refused time up to here leaves the caller's
    // flag as it was.
    if (local != nullptr) {
        *local = !haveOffset;
    }
    if (!haveOffset && local == nullptr) {
        why = "the pattern gives no UTC offset (%z) or zone abbreviation (%Z), and the trend names no \"zone\"; a local time "
              "is ambiguous at daylight-saving changes";
        return false;
    }
    time.form = TrendTimeForm::TIMESTAMP;
    // For a local time offsetMinutes is still 0, which makes the result the local time read as
    // UTC, the form TrendZone::toUtc takes.
    time.ms = (daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
               minute * 60 + second - offsetMinutes * 60LL) *
                  1000 +
              millis;
    return true;
}

bool parseClockSeconds(boost::string_view text, long long& ns, std::string& why) {
    return decimalUnits(text, 9, "expected a clock reading in seconds (digits with up to nine decimals)", ns,
                        why);
}

} // namespace korvanesim
