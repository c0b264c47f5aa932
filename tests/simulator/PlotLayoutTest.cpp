// Marker labels never overlap nor leave their area at any density, and
// series lying on one another are dashed apart.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "simulator/report/PlotLayout.h"

using namespace korvanesim;

namespace {

const MarkerLabelArea AREA{100, 800, 3, 11, 4};

// Checks a finished layout against the requests that produced it. Each label is compared with
// those already accepted into its row, so the labels may arrive in any order.
void expectReadable(const std::vector<MarkerLabelRequest>& requests,
                    const std::vector<PlacedMarkerLabel>& labels) {
    // Counts how many labels name each request; at() below throws if a label holds an index beyond
    // the requests.
    std::vector<int> owner(requests.size(), 0);
    // The left and right ends of the labels checked so far, by row. The row asserts have to come
    // before this is indexed.
    std::vector<std::vector<std::pair<double, double>>> rows(AREA.rows);
    for (const PlacedMarkerLabel& label : labels) {
        // Must precede front() and back(), which are undefined on an empty vector.
        ASSERT_FALSE(label.members.empty());
        ASSERT_GE(label.row, 0);
        ASSERT_LT(label.row, AREA.rows);
        for (std::size_t member : label.members) {
            ++owner.at(member);
        }
        const std::string& first = requests[label.members.front()].text;
        const std::string& last = requests[label.members.back()].text;
        // The escaped bytes are an en dash in UTF-8: members "1" to "20" must read "1–20", a lone
        // member just its own text.
        EXPECT_EQ(label.text, label.members.size() == 1 ? first : first + "\xe2\x80\x93" + last);
        double half = estimateTextWidth(label.text, AREA.fontSize) / 2;
        // The tolerance admits rounding for a label pushed right up against an edge.
        EXPECT_GE(label.x - half, AREA.left - 1e-9) << label.text;
        EXPECT_LE(label.x + half, AREA.right + 1e-9) << label.text;
        for (const auto& other : rows[label.row]) {
            EXPECT_TRUE(label.x - half >= other.second + AREA.gap || label.x + half + AREA.gap <= other.first)
                << label.text << " crowds a neighbour in row " << label.row;
        }
        rows[label.row].emplace_back(label.x - half, label.x + half);
    }
    // A forgotten request counts 0 and a doubled one 2, so either lowers the number of ones. No
    // requests and no labels gives 0 == 0.
    EXPECT_EQ(std::count(owner.begin(), owner.end(), 1), static_cast<long>(requests.size()))
        << "every marker is named by exactly one label";
}

std::vector<MarkerLabelRequest> evenly(std::size_t count, double from, double to) {
    std::vector<MarkerLabelRequest> requests;
    for (std::size_t i = 0; i < count; ++i) {
        // Both ends are included, hence count - 1 steps: 12 markers from 100 to 800 stand 700 /
        // 11, about 63.6, apart. A single marker would divide 0 by 0, so it takes the start.
        double x =
            count == 1 ? from : from + (to - from) * static_cast<double>(i) / static_cast<double>(count - 1);
        requests.push_back(MarkerLabelRequest{x, std::to_string(i + 1)});
    }
    return requests;
}

// Columns before `from` keep their initial 1 and 0, so with 100 columns and a start of 80 the
// series lies at y in the last 20.
DrawnColumns flat(std::size_t columns, double y, std::size_t from = 0) {
    DrawnColumns drawn{std::vector<double>(columns, 1), std::vector<double>(columns, 0)};
    for (std::size_t c = from; c < columns; ++c) {
        drawn.low[c] = drawn.high[c] = y;
    }
    return drawn;
}

} // namespace

TEST(PlotLayout, MarkerLabelsStayApartAndInsideAtAnyDensity) {
    struct Case {
        const char* what;
        std::vector<MarkerLabelRequest> requests;
    };
    // Two markers lie 50 outside the area and one exactly on its right edge, where a centred label
    // would stick out by half its width.
    std::vector<MarkerLabelRequest> edges = {
        {AREA.left - 50, "1"}, {AREA.right + 50, "2"}, {AREA.right, "300"}};
    std::vector<MarkerLabelRequest> clusters = evenly(30, 200, 230);
    for (const MarkerLabelRequest& r : evenly(40, 600, 601)) {
        // Renumbered so that the second cluster goes on from 31 to 70 rather than repeating 1 to
        // 40.
        clusters.push_back(MarkerLabelRequest{r.x, std::to_string(clusters.size() + 1)});
    }
    std::vector<MarkerLabelRequest> unsorted = evenly(50, 100, 800);
    std::reverse(unsorted.begin(), unsorted.end());
    for (const Case& c : std::vector<Case>{{"none", {}},
                                           {"one", evenly(1, 450, 450)},
                                           {"sparse", evenly(12, 100, 800)},
                                           {"a day of hourly events", evenly(26, 100, 790)},
                                           {"dense", evenly(200, 100, 800)},
                                           {"all at one time", evenly(500, 420, 420)},
                                           {"ten thousand", evenly(10000, 100, 800)},
                                           {"beyond the edges", edges},
                                           {"two clusters", clusters},
                                           {"in reverse order", unsorted}}) {
        SCOPED_TRACE(c.what);
        std::vector<PlacedMarkerLabel> labels = placeMarkerLabels(c.requests, AREA);
        expectReadable(c.requests, labels);
    }
}

TEST(PlotLayout, NeighboursShareALabelOnlyWhereTheRowsCannotHoldThem) {
    // Two-digit numbers 15 px apart fit when they alternate between rows.
    std::vector<MarkerLabelRequest> close;
    // Labels 14 px wide at 470, 485, 500, 515 and 530 leave 1 px between direct neighbours, less
    // than the gap, but 16 px between every second one.
    for (int i = 14; i <= 18; ++i) {
        close.push_back(MarkerLabelRequest{470 + 15.0 * (i - 14), std::to_string(i)});
    }
    std::vector<PlacedMarkerLabel> labels = placeMarkerLabels(close, AREA);
    // Five labels for five markers means that none were merged.
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_NE(labels[0].row, labels[1].row);

    // Twenty at one instant become one label naming the first and the last.
    labels = placeMarkerLabels(evenly(20, 300, 300), AREA);
    ASSERT_EQ(labels.size(), 1u);
    // Split in two because a hex escape takes in all the hex digits that follow: "\x9320" would be
    // read as one escape.
    EXPECT_EQ(labels[0].text,
              "1\xe2\x80\x93"
              "20");
    EXPECT_DOUBLE_EQ(labels[0].x, 300);
}

TEST(PlotLayout, TextWidthMatchesTheFont) {
    // Chromium draws "14" at 11 px in DejaVu Sans 14.0 px wide.
    EXPECT_NEAR(estimateTextWidth("14", 11), 14.0, 0.1);
    EXPECT_NEAR(estimateTextWidth("", 11), 0, 1e-9);
    EXPECT_GT(estimateTextWidth("\xe2\x80\xa6", 11), estimateTextWidth(".", 11));
    EXPECT_GT(estimateTextWidth("mmm", 12), estimateTextWidth("iii", 12));
}

TEST(PlotLayout, SeriesOnOneAnotherAreDashedEachInItsOwnWay) {
    const std::size_t columns = 100;
    DrawnColumns error = flat(columns, 50);
    DrawnColumns crossing{std::vector<double>(columns), std::vector<double>(columns)};
    for (std::size_t c = 0; c < columns; ++c) {
        // The line y = c meets the flat one at y = 50 in column 50 alone.
        crossing.low[c] = crossing.high[c] = static_cast<double>(c);
    }
    std::vector<std::string> dashes =
        dashPatterns({error, crossing, flat(columns, 50), flat(columns, 50, 80), flat(columns, 50, 50)}, 30);
    ASSERT_EQ(dashes.size(), 5u);
    EXPECT_EQ(dashes[0], ""); // the first is solid
    EXPECT_EQ(dashes[1], ""); // crossing it once is no coincidence
    EXPECT_NE(dashes[2], ""); // a copy of it
    EXPECT_EQ(dashes[3], ""); // lying on it for 20 columns only
    EXPECT_NE(dashes[4], "");
    // The last series also lies on the dashed copy, so being dashed is not enough: the pattern has
    // to differ too.
    EXPECT_NE(dashes[4], dashes[2]);
}
