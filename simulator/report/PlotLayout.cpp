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

const char* const EN_DASH = "\xe2\x80\x93";

const char* const DASHES[] = {"8 5", "2 4", "12 4 2 4", "4 4"};

struct Attempt {
    bool fits;
    std::vector<PlacedMarkerLabel> labels;
};

// Group g holds order[starts[g]] up to the next group's start. An attempt
// that cannot be kept (more than one group, one label without a row) stops at
// the first label that does not fit.
Attempt place(const std::vector<MarkerLabelRequest>& requests, const std::vector<std::size_t>& order,
              const std::vector<std::size_t>& starts, const MarkerLabelArea& area) {
    Attempt attempt{true, {}};
    std::vector<double> rowEnds(static_cast<std::size_t>(std::max(area.rows, 1)),
                                -std::numeric_limits<double>::infinity());
    for (std::size_t g = 0; g < starts.size(); ++g) {
        const std::size_t begin = starts[g];
        const std::size_t end = g + 1 < starts.size() ? starts[g + 1] : order.size();
        const MarkerLabelRequest& first = requests[order[begin]];
        const MarkerLabelRequest& last = requests[order[end - 1]];
        PlacedMarkerLabel label;
        label.text = end - begin == 1 ? first.text : first.text + EN_DASH + last.text;
        double width = estimateTextWidth(label.text, area.fontSize);
        double half = width / 2;
        label.x = std::max(area.left + half, std::min(area.right - half, (first.x + last.x) / 2));
        label.row = -1;
        for (std::size_t row = 0; row < rowEnds.size(); ++row) {
            if (label.x - half >= rowEnds[row] + area.gap) {
                label.row = static_cast<int>(row);
                rowEnds[row] = label.x + half;
                break;
            }
        }
        if (label.row < 0) {
            attempt.fits = false;
            if (starts.size() > 1) {
                return attempt;
            }
            label.row = 0;
        }
        label.members.assign(order.begin() + static_cast<std::ptrdiff_t>(begin),
                             order.begin() + static_cast<std::ptrdiff_t>(end));
        attempt.labels.push_back(std::move(label));
    }
    return attempt;
}

bool sameLine(const DrawnColumns& a, const DrawnColumns& b, std::size_t column) {
    return a.low[column] <= a.high[column] && b.low[column] <= b.high[column] &&
           std::fabs(a.low[column] - b.low[column]) < 0.5 && std::fabs(a.high[column] - b.high[column]) < 0.5;
}

} // namespace

double estimateTextWidth(const std::string& text, double fontSize) {
    double em = 0;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        unsigned codePoint = lead;
        if (length > 1 && i + length <= text.size()) {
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
    std::vector<std::size_t> order(requests.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return requests[a].x < requests[b].x; });
    // Neighbours closer than the threshold share a label; it doubles until
    // everything fits, at the latest when one label names them all.
    for (double threshold = -1;; threshold = threshold <= 0 ? threshold + 1 : threshold * 2) {
        // Where each group starts in order, so that an attempt costs a word a
        // group, not a list of its members.
        std::vector<std::size_t> starts;
        starts.reserve(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k == 0 || requests[order[k]].x - requests[order[k - 1]].x > threshold) {
                starts.push_back(k);
            }
        }
        Attempt attempt = place(requests, order, starts, area);
        if (attempt.fits || starts.size() <= 1) {
            return attempt.labels;
        }
    }
}

std::vector<std::string> dashPatterns(const std::vector<DrawnColumns>& series, std::size_t minColumns) {
    std::vector<std::string> patterns(series.size());
    std::size_t dashed = 0;
    for (std::size_t k = 1; k < series.size(); ++k) {
        for (std::size_t j = 0; j < k; ++j) {
            std::size_t columns = std::min(series[k].low.size(), series[j].low.size());
            std::size_t shared = 0;
            for (std::size_t c = 0; c < columns && shared < minColumns; ++c) {
                shared += sameLine(series[k], series[j], c);
            }
            if (shared >= minColumns) {
                patterns[k] = DASHES[dashed++ % (sizeof DASHES / sizeof DASHES[0])];
                break;
            }
        }
    }
    return patterns;
}

} // namespace korvanesim
