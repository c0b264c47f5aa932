/*
 * Packs a CaseResult into one string and unpacks it again, so that a worker process can hand it to
 * its parent through a pipe. encode() and decode() must name the fields in the same order, as the
 * fields carry no names. decode() checks lengths and counts as it goes, since the text may have
 * been cut off at any byte.
 */
#include "simulator/commands/TestWireFormat.h"

#include <cstdio>
#include <cstdlib>

namespace korvanesim {

namespace {

// The length goes in front, so the bytes need no escaping: "a:b" becomes "3:a:b".
void putField(std::string& out, const std::string& field) {
    out += std::to_string(field.size()) + ":" + field;
}

// Reads the field that starts at position at and moves at past it; on failure at and field stay as
// they were.
bool takeField(const std::string& in, std::size_t& at, std::string& field) {
    std::size_t colon = in.find(':', at);
    // Nineteen digits fit a 64-bit unsigned long whatever they are, so stoul below cannot throw
    // there.
    if (colon == std::string::npos || colon == at || colon - at > 19 ||
        in.find_first_not_of("0123456789", at) != colon) {
        return false;
    }
    std::size_t length = std::stoul(in.substr(at, colon - at));
    // The first test keeps the sum in the second from wrapping round on a huge length.
    if (length > in.size() || colon + 1 + length > in.size()) {
        return false;
    }
    field = in.substr(colon + 1, length);
    at = colon + 1 + length;
    return true;
}

} // namespace

std::string encode(const CaseResult& r) {
    std::string out;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", r.seconds);
    putField(out, seconds);
    putField(out, std::to_string(r.expectations));
    putField(out, std::to_string(r.compared));
    putField(out, std::to_string(r.diverging));
    putField(out, r.error);
    putField(out, r.summary);
    putField(out, std::to_string(r.notes.size()));
    for (const std::string& note : r.notes) {
        putField(out, note);
    }
    putField(out, r.dataFile);
    putField(out, std::to_string(r.figures.size()));
    for (const std::string& figure : r.figures) {
        putField(out, figure);
    }
    // Failures carry no count and run to the end of the text, so they must stay last.
    for (const std::string& failure : r.failures) {
        putField(out, failure);
    }
    return out;
}

// Notes, figures and failures are appended, so r should come in with these lists empty. After
// false it may be partly filled and is not to be used.
bool decode(const std::string& in, CaseResult& r) {
    std::size_t at = 0;
    std::string seconds, expectations, compared, diverging;
    if (!takeField(in, at, seconds) || !takeField(in, at, expectations) || !takeField(in, at, compared) ||
        !takeField(in, at, diverging) || !takeField(in, at, r.error) ||
        !takeField(in, at, r.summary)) {
        return false;
    }
    r.seconds = std::strtod(seconds.c_str(), nullptr);
    r.expectations = std::strtoul(expectations.c_str(), nullptr, 10);
    r.compared = std::strtoul(compared.c_str(), nullptr, 10);
    r.diverging = std::strtoul(diverging.c_str(), nullptr, 10);
    std::string count, note;
    // strtoul would take a sign or stop at a stray character, hence the check for digits alone.
    if (!takeField(in, at, count) || count.empty() ||
        count.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // Nothing is reserved from the count: one that is too large fails at the first field that is
    // not there.
    for (unsigned long n = std::strtoul(count.c_str(), nullptr, 10); n > 0; --n) {
        if (!takeField(in, at, note)) {
            return false;
        }
        r.notes.push_back(note);
    }
    if (!takeField(in, at, r.dataFile) || !takeField(in, at, count) || count.empty() ||
        count.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    for (unsigned long n = std::strtoul(count.c_str(), nullptr, 10); n > 0; --n) {
        if (!takeField(in, at, note)) {
            return false;
        }
        r.figures.push_back(note);
    }
    std::string failure;
    while (at < in.size()) {
        if (!takeField(in, at, failure)) {
            return false;
        }
        r.failures.push_back(failure);
    }
    // countsText() subtracts diverging from the number of failures, and with unsigned values a
    // larger diverging would wrap round.
    return r.diverging <= r.failures.size();
}

} // namespace korvanesim
