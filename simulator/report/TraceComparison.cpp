/*
 * Judges several variables of two traces against each other, one tolerance tube per variable, and
 * words the outcome as text. Samples enter through reference and compared as they come, or through
 * pair when both traces share a time; verdicts are tallied into one Divergence per variable.
 * finish must come before the results are read, since samples still waiting for later reference
 * data are not counted until then.
 */
#include "simulator/report/TraceComparison.h"

#include <cmath>
#include <cstdio>

#include "hostkit/TimeFormat.h"

namespace korvanesim {

namespace {

std::string number(double x) {
    char out[32];
    std::snprintf(out, sizeof out, "%.6g", x);
    return out;
}

std::string valueAt(const TubeVerdict& v, const std::string& referenceName) {
    return "at " + korvanekit::formatSeconds(v.timeMs) + " s: " + std::to_string(v.value) + ", " + referenceName + " " +
           (v.reference ? std::to_string(*v.reference) : std::string("none"));
}

} // namespace

// Tubes, exact flags and results share one index per variable, which is also the order of the
// value arrays passed in later. tolerances needs at least as many entries as names.
TraceComparison::TraceComparison(std::vector<std::string> names, std::vector<Tolerance> tolerances) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        tubes.emplace_back(tolerances[i]);
        const Tolerance& t = tolerances[i];
        exact.push_back(t.absolute == 0 && t.relative == 0 && t.timeMs == 0);
        Divergence d;
        d.name = names[i];
        d.tolerance = tolerances[i];
        results.push_back(d);
    }
}

void TraceComparison::reference(long long timeMs, const long long* values) {
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        tubes[i].reference(timeMs, values[i]);
        collect(i);
    }
}

void TraceComparison::compared(long long timeMs, const long long* values) {
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        tubes[i].compared(timeMs, values[i]);
        collect(i);
    }
}

void TraceComparison::pair(long long timeMs, const long long* comparedValues,
                           const long long* referenceValues) {
    // An exact variable skips its tube: with equal times and no tolerance, comparing the integers
    // gives the verdict at once.
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        if (!exact[i]) {
            tubes[i].compared(timeMs, comparedValues[i]);
            tubes[i].reference(timeMs, referenceValues[i]);
            collect(i);
            continue;
        }
        Divergence& d = results[i];
        ++d.judged;
        if (comparedValues[i] != referenceValues[i]) {
            // Converted before subtracting, so that values far apart cannot overflow long long.
            const double difference =
                static_cast<double>(comparedValues[i]) - static_cast<double>(referenceValues[i]);
            note(d, TubeVerdict{timeMs, comparedValues[i], false, referenceValues[i], std::fabs(difference)});
        }
    }
}

void TraceComparison::finish() {
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        tubes[i].endReference();
        collect(i);
    }
}

void TraceComparison::collect(std::size_t variable) {
    TubeVerdict v;
    Divergence& d = results[variable];
    // One new reference sample can release several waiting samples, or none, so the tube is
    // drained until it has no verdict left.
    while (tubes[variable].verdict(v)) {
        ++d.judged;
        if (!v.inside) {
            note(d, v);
        }
    }
}

void TraceComparison::note(Divergence& d, const TubeVerdict& v) {
    ++d.outside;
    if (!d.first) {
        d.first = v;
    }
    // Strictly greater, so the earliest of equal distances stays: for 2, 5, 5 first holds the 2
    // and worst the first 5.
    if (!d.worst || v.distance > d.worst->distance) {
        d.worst = v;
    }
}

bool TraceComparison::within() const {
    for (const Divergence& d : results) {
        if (d.outside != 0) {
            return false;
        }
    }
    return true;
}

std::string describeTolerance(const Tolerance& t) {
    if (t.absolute == 0 && t.relative == 0 && t.timeMs == 0) {
        return "exact";
    }
    std::string out;
    // A zero absolute part is written only when there is no relative one: 0 with 0.05 gives "±5
    // %", while a time tolerance alone starts with "±0".
    if (t.absolute != 0 || t.relative == 0) {
        out = "±" + number(t.absolute);
    }
    if (t.relative != 0) {
        out += (out.empty() ? "±" : " or ±") + number(t.relative * 100) + " %";
    }
    if (t.timeMs != 0) {
        out += ", ±" + korvanekit::formatSeconds(t.timeMs) + " s";
    }
    return out;
}

std::vector<std::string> formatDivergences(const TraceComparison& comparison,
                                           const std::string& referenceName) {
    std::vector<std::string> lines;
    for (const Divergence& d : comparison.divergences()) {
        const std::string tolerance = " (" + describeTolerance(d.tolerance) + ")";
        if (d.outside == 0) {
            lines.push_back(d.name + ": within tolerance" + tolerance + ", " + std::to_string(d.judged) +
                            " cycles");
            continue;
        }
        // A nonzero outside count means note has run, so first and worst are both set here.
        lines.push_back(d.name + ": first divergence " + valueAt(*d.first, referenceName) + "; worst " +
                        valueAt(*d.worst, referenceName) + ", " + number(d.worst->distance) +
                        " outside the tube; " + std::to_string(d.outside) + " of " +
                        std::to_string(d.judged) + " cycles outside" + tolerance);
    }
    return lines;
}

} // namespace korvanesim
