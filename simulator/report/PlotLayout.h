#ifndef KORVANE_SIM_PLOT_LAYOUT_H
#define KORVANE_SIM_PLOT_LAYOUT_H

#include <cstddef>
#include <string>
#include <vector>

namespace korvanesim {

// The advance width of text in the plot's font (DejaVu Sans, regular), from
// its characters; characters outside ASCII count a full em, so that an
// estimate falls short of what a browser draws only for another font.
double estimateTextWidth(const std::string& text, double fontSize);

// A marker's label wanted above the chart, centred on the marker's x.
struct MarkerLabelRequest {
    double x;
    std::string text;
};

// Where a label went: centred on x, in row (0 is nearest the chart). When
// markers crowd too closely for their own labels, neighbours share one that
// names the first and the last ("14–18"); members lists them by request index.
struct PlacedMarkerLabel {
    double x;
    int row;
    std::string text;
    std::vector<std::size_t> members;
};

struct MarkerLabelArea {
    double left;
    double right;
    int rows;
    double fontSize;
    double gap; // the least space between two labels of a row
};

// Places every request's label in the area so that no two are closer than the
// gap and none leaves the area, at any density: labels go into the rows in
// turn, and neighbours share a label only where the rows cannot hold them.
std::vector<PlacedMarkerLabel> placeMarkerLabels(const std::vector<MarkerLabelRequest>& requests,
                                                 const MarkerLabelArea& area);

// A series as drawn: per pixel column the lowest and the highest y, or no
// line there (lowest > highest).
struct DrawnColumns {
    std::vector<double> low;
    std::vector<double> high;
};

// A stroke-dasharray per series ("" for a solid line): a series that lies on
// an earlier one of the same panel for at least minColumns columns is dashed,
// each with a pattern of its own, so the line under it still shows.
std::vector<std::string> dashPatterns(const std::vector<DrawnColumns>& series, std::size_t minColumns);

} // namespace korvanesim

#endif
