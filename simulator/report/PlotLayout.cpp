/*
 * Works out where marker labels go and which plot lines need dashes, without drawing anything.
 * placeMarkerLabels brings the requests into x order, then tries ever coarser groupings:
 * groupCount says how many labels a threshold gives, place lays them out in rows using estimated
 * text widths, and the first layout that fits is returned. Widths come from a table instead of a
 * font, so they are estimates. dashPatterns is independent of this and compares the drawn columns
 * of each series with those of the earlier ones.
 */
#include "simulator/report/PlotLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace korvanesim {

namespace {

// DejaVu Sans advance widths in em, printable ASCII from the space on.
const double ASCII_WIDTHS[95] = {
    0.318, 0.401, 0.460, 0.838, 0.636, 0.950, 0.780, 0.275, 0.390, 0.390, 0.500, 0.838, 0.318, 0.361,
    0.318, 0.337, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.337, 0.337,
    0.838, 0.838, 0.838, 0.531, 1.000, 0.684, 0.686, 0.698, 0.770, 0.632, 0.575, 0.775, 0.752, 0.295,
    0.295, 0.656, 0.557, 0.863, 0.748, 0.787, 0.603, 0.787, 0.695, 0.635, 0.611, 0.732, 0.684, 0.989,
    0.685, 0.611, 0.685, 0.390, 0.337, 0.390, 0.838, 0.500, 0.500, 0.613, 0.635, 0.550, 0.635, 0.615,
    0.352, 0.635, 0.634, 0.278, 0.278, 0.579, 0.278, 0.974, 0.634, 0.612, 0.635, 0.635, 0.411, 0.521,
    0.392, 0.634, 0.592, 0.818, 0.592, 0.592, 0.525, 0.636, 0.337, 0.636, 0.838};

// The table starts at the space, so 'A' (0x41) reads entry 33, 0.684 em.
double characterWidth(unsigned codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) {
        return ASCII_WIDTHS[codePoint - 0x20];
    }
    if (codePoint == 0xB0 || codePoint == 0x2013) { // degree sign, en dash
        return 0.5;
    }
    // Anything else at its widest.
    return 1.0;
}

// The UTF-8 bytes of U+2013, which characterWidth knows by its code point.
const char* const EN_DASH = "\xe2\x80\x93";

// SVG dash arrays, drawn and skipped lengths in turn.
const char* const DASHES[] = {"8 5", "2 4", "12 4 2 4", "4 4"};

struct Attempt {
    bool fits;
    std::vector<PlacedMarkerLabel> labels;
};

// The requests in the order of their x: order's, or their own when order is
// empty (markers come in time order, so that is the common case).
struct Sequence {
    // Both members are references, so the vectors must outlive the sequence.
    const std::vector<MarkerLabelRequest>& requests;
    const std::vector<std::size_t>& order;
    std::size_t index(std::size_t k) const { return order.empty() ? k : order[k]; }
    double x(std::size_t k) const { return requests[index(k)].x; }
    // Does a new group start at k, neighbours closer than the threshold sharing one?
    bool starts(std::size_t k, double threshold) const { return k == 0 || x(k) - x(k - 1) > threshold; }
};

std::size_t groupCount(const Sequence& sequence, double threshold) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < sequence.requests.size(); ++k) {
        // Adds the bool as 0 or 1.
        count += sequence.starts(k, threshold);
    }
    return count;
}

// An attempt that cannot be kept (more than one group, one label without a
// row) stops at the first label that does not fit.
Attempt place(const Sequence& sequence, double threshold, std::size_t groups, const MarkerLabelArea& area) {
    Attempt attempt{true, {}};
    // Minus infinity lets the first label of a row fit wherever it is. There is at least one row
    // even when the area asks for none.
    std::vector<double> rowEnds(static_cast<std::size_t>(std::max(area.rows, 1)),
                                -std::numeric_limits<double>::infinity());
    const std::size_t count = sequence.requests.size();
    for (std::size_t begin = 0; begin < count;) {
        std::size_t end = begin + 1;
        // Only neighbours are compared, so a group can be wider than the threshold: with 4,
        // markers at 0, 3 and 6 form one group.
        while (end < count && !sequence.starts(end, threshold)) {
            ++end;
        }
        const MarkerLabelRequest& first = sequence.requests[sequence.index(begin)];
        const MarkerLabelRequest& last = sequence.requests[sequence.index(end - 1)];
        PlacedMarkerLabel label;
        // A group is named by its first and last marker; those between appear only in members.
        label.text = end - begin == 1 ? first.text : first.text + EN_DASH + last.text;
        double width = estimateTextWidth(label.text, area.fontSize);
        double half = width / 2;
        // Centres the label over its group, then pushes it inside the area: with a right edge of
        // 100 and a width of 40, a centre of 90 moves to 80. The left edge is applied last, so a
        // label wider than the area sticks out on the right.
        label.x = std::max(area.left + half, std::min(area.right - half, (first.x + last.x) / 2));
        label.row = -1;
        for (std::size_t row = 0; row < rowEnds.size(); ++row) {
            // The topmost index with room wins. Labels come from left to right, so the end of the
            // last one in a row is all that has to be remembered: after an end of 50 and with a
            // gap of 4, the next may start at 54.
            if (label.x - half >= rowEnds[row] + area.gap) {
                label.row = static_cast<int>(row);
                rowEnds[row] = label.x + half;
                break;
            }
        }
        if (label.row < 0) {
            attempt.fits = false;
            if (groups > 1) {
                return attempt;
            }
            label.row = 0;
        }
        label.members.reserve(end - begin);
        for (std::size_t k = begin; k < end; ++k) {
            // Members are indices into the caller's requests, not positions in x order.
            label.members.push_back(sequence.index(k));
        }
        attempt.labels.push_back(std::move(label));
        begin = end;
    }
    return attempt;
}

bool sameLine(const DrawnColumns& a, const DrawnColumns& b, std::size_t column) {
    // A column where low is above high holds nothing drawn and never counts as shared. Otherwise
    // both ends have to lie less than 0.5 apart: 10.0 and 10.4 match, 10.0 and 10.5 do not.
    return a.low[column] <= a.high[column] && b.low[column] <= b.high[column] &&
           std::fabs(a.low[column] - b.low[column]) < 0.5 && std::fabs(a.high[column] - b.high[column]) < 0.5;
}

} // namespace

double estimateTextWidth(const std::string& text, double fontSize) {
    double em = 0;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence, so each character is measured
        // once, not once per byte.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        unsigned codePoint = lead;
        // A sequence cut off by the end of the text is not decoded; its lead byte stands in as the
        // code point.
        if (length > 1 && i + length <= text.size()) {
            // Keeps the payload bits of the lead byte; each following byte adds six. The degree
            // sign, C2 B0, gives 2 * 64 + 0x30 = 0xB0.
            codePoint = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        em += characterWidth(codePoint);
        i += length;
    }
    return em * fontSize;
}

std::vector<PlacedMarkerLabel> placeMarkerLabels(const std::vector<MarkerLabelRequest>& requests,
                                                 const MarkerLabelArea& area) {
    const auto byX = [&](std::size_t a, std::size_t b) { return requests[a].x < requests[b].x; };
    std::vector<std::size_t> order;
    // The order stays empty for sorted requests, which Sequence reads as their own order. The
    // grouping needs ascending x, since it looks only at the distance to the previous marker.
    if (!std::is_sorted(requests.begin(), requests.end(),
                        [](const MarkerLabelRequest& a, const MarkerLabelRequest& b) { return a.x < b.x; })) {
        order.resize(requests.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Stable, so markers at the same x keep the order they were requested in.
        std::stable_sort(order.begin(), order.end(), byX);
    }
    const Sequence sequence{requests, order};
    // Neighbours closer than the threshold share a label; it doubles until
    // everything fits, at the latest when one label names them all.
    for (double threshold = -1;; threshold = threshold <= 0 ? threshold + 1 : threshold * 2) {
        // The threshold runs -1, 0, 1, 2, 4 and so on. At -1 even markers at the same x get their
        // own labels; at 0 only those at the same x share one. No requests give no groups and an
        // empty result.
        const std::size_t groups = groupCount(sequence, threshold);
        Attempt attempt = place(sequence, threshold, groups, area);
        if (attempt.fits || groups <= 1) {
            return std::move(attempt.labels);
        }
    }
}

std::vector<std::string> dashPatterns(const std::vector<DrawnColumns>& series, std::size_t minColumns) {
    std::vector<std::string> patterns(series.size());
    std::size_t dashed = 0;
    // The first series is never dashed; a later one is when it covers an earlier one in enough
    // columns.
    for (std::size_t k = 1; k < series.size(); ++k) {
        for (std::size_t j = 0; j < k; ++j) {
            std::size_t columns = std::min(series[k].low.size(), series[j].low.size());
            std::size_t shared = 0;
            // The shared columns need not be adjacent, and counting stops as soon as there are
            // enough.
            for (std::size_t c = 0; c < columns && shared < minColumns; ++c) {
                shared += sameLine(series[k], series[j], c);
            }
            if (shared >= minColumns) {
                // The counter advances per dashed series, not per series, so the patterns are used
                // in turn and the fifth dashed line gets the first one again. One match is enough,
                // hence the break.
                patterns[k] = DASHES[dashed++ % (sizeof DASHES / sizeof DASHES[0])];
                break;
            }
        }
    }
    return patterns;
}

} // namespace korvanesim
