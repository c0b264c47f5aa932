/*
 * Draws one variable's deviation from its reference as an SVG string with two plots side by side:
 * a zoom on the sample window, as a stepped line over its tolerance band, and the whole run from
 * the overview columns. The time and value ranges are settled first, because the later steps map
 * through them. Elements are then appended in painting order, so frames and status shading lie
 * beneath the curves. The plots share their height on the page, but each has its own value scale.
 */
#include "simulator/report/DeviationPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "simulator/report/XmlText.h"

namespace korvanesim {

namespace {

const double WIDTH = 960;
const double HEIGHT = 210;
const double TOP = 24;
const double BOTTOM = 170;
const double ZOOM_LEFT = 64;
const double ZOOM_RIGHT = 620;
const double OVERVIEW_LEFT = 680;
const double OVERVIEW_RIGHT = 940;
const char* const FONT = "font-family=\"DejaVu Sans, Arial, sans-serif\"";
const char* const OUTSIDE = "#c62828";

// Coordinates keep one decimal; value() below uses %g instead, so a label reads 4 and not 4.0.
std::string num(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", x);
    return text;
}

std::string value(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

struct Axis {
    double fromMs, toMs, left, right;
    // Linear and not clamped, so times outside the axis land outside its frame. The span counts as
    // at least 1 ms, which keeps the division defined for an empty range.
    double x(double ms) const {
        return left + (right - left) * (ms - fromMs) / std::max(1.0, toMs - fromMs);
    }
};

} // namespace

std::string formatDeviationPanel(const DeviationTrace::Variable& v,
                                 const std::vector<DeviationTrace::Stretch>& stretches, long long endMs,
                                 const ReportClock& clock) {
    const std::deque<DeviationTrace::Sample>& w = v.window;
    // The zoom: the window's start to a little after the last divergence it holds.
    double fromMs = w.empty() ? 0 : static_cast<double>(w.front().timeMs);
    double toMs = w.empty() ? 1000 : static_cast<double>(w.back().timeMs);
    // A negative lastOutsideMs means no divergence, and the zoom then keeps the full window.
    if (v.lastOutsideMs >= 0) {
        // The margin is ten average sample spacings or a quarter of the way from the window's
        // start to the divergence, whichever is larger. For 100 samples over 0 to 10000 ms and a
        // divergence at 6000, that is max(1000, 1500), so the zoom ends at 7500.
        const double after = std::max(10.0 * std::max(1.0, (toMs - fromMs) / std::max<std::size_t>(1, w.size())),
                                      0.25 * (static_cast<double>(v.lastOutsideMs) - fromMs));
        toMs = std::min(toMs, static_cast<double>(v.lastOutsideMs) + after);
    }
    // A window with a single sample has no width; 1000 ms gives its step room to be drawn.
    if (toMs <= fromMs) {
        toMs = fromMs + 1000;
    }
    // Starting at 1 keeps the scale above zero when every deviation and band is 0. The factor 1.25
    // below leaves headroom, so the largest value reaches 0.8 of the half height.
    double extent = 1;
    for (const DeviationTrace::Sample& s : w) {
        if (s.timeMs <= toMs) {
            extent = std::max(extent, std::max(std::fabs(s.deviation), s.band));
        }
    }
    extent *= 1.25;
    const double mid = (TOP + BOTTOM) / 2;
    // SVG's y grows downwards, hence the minus. Ratios are clamped, so a value beyond the scale
    // sits on the frame's edge. With mid 97 and half height 73, a ratio of 0.8 gives y = 38.6.
    auto y = [&](double d, double scale) { return mid - (BOTTOM - TOP) / 2 * std::max(-1.0, std::min(1.0, d / scale)); };
    Axis zoom{fromMs, toMs, ZOOM_LEFT, ZOOM_RIGHT};
    Axis whole{0, static_cast<double>(std::max<long long>(endMs, 1)), OVERVIEW_LEFT, OVERVIEW_RIGHT};

    std::string out = "<svg class=\"deviation-panel\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(WIDTH) +
                      "\" height=\"" + num(HEIGHT) + "\" viewBox=\"0 0 " + num(WIDTH) + " " + num(HEIGHT) +
                      "\" data-variable=\"" + xmlEscaped(v.name) + "\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(WIDTH) + "\" height=\"" + num(HEIGHT) + "\" fill=\"#fff\"/>\n";
    for (const Axis* axis : {&zoom, &whole}) {
        out += "<rect x=\"" + num(axis->left) + "\" y=\"" + num(TOP) + "\" width=\"" + num(axis->right - axis->left) +
               "\" height=\"" + num(BOTTOM - TOP) + "\" fill=\"#fafafa\" stroke=\"#bbb\"/>\n";
        for (const DeviationTrace::Stretch& s : stretches) {
            // Cuts the stretch to the axis; one wholly outside ends up with b below a and is
            // dropped.
            double a = std::max(axis->left, axis->x(static_cast<double>(s.fromMs)));
            double b = std::min(axis->right, axis->x(static_cast<double>(s.toMs)));
            if (b > a) {
                out += "<rect class=\"status\" x=\"" + num(a) + "\" y=\"" + num(TOP) + "\" width=\"" + num(b - a) +
                       "\" height=\"" + num(BOTTOM - TOP) + "\" fill=\"#ffe0b2\" opacity=\"0.7\"><title>" +
                       xmlEscaped(s.variable) + " not 0 (recorded status)</title></rect>\n";
            }
        }
    }
    // The band, then the line, in the zoom.
    std::string upper, lower, line, dots;
    // Drawn positions start at ZOOM_LEFT, so a negative lastX can only mean that no step has been
    // drawn yet.
    double lastX = -1, lastY = 0;
    for (std::size_t i = 0; i < w.size() && w[i].timeMs <= toMs; ++i) {
        double x0 = zoom.x(static_cast<double>(w[i].timeMs));
        // Each sample holds its level until the next one's time, and the window's last sample
        // holds it to the right edge.
        double x1 = i + 1 < w.size() ? std::min(ZOOM_RIGHT, zoom.x(static_cast<double>(w[i + 1].timeMs))) : ZOOM_RIGHT;
        upper += num(x0) + "," + num(y(w[i].band, extent)) + " " + num(x1) + "," + num(y(w[i].band, extent)) + " ";
        // The lower edge is built by prepending, so it runs right to left. Joined to upper, which
        // runs left to right, it closes the band's outline without crossing itself.
        lower = num(x1) + "," + num(y(-w[i].band, extent)) + " " + num(x0) + "," + num(y(-w[i].band, extent)) + " " +
                lower;
        double yy = y(w[i].deviation, extent);
        // The extra point has the new x and the old y, which makes the jump between two levels
        // vertical.
        if (lastX >= 0) {
            line += num(x0) + "," + num(lastY) + " ";
        }
        line += num(x0) + "," + num(yy) + " " + num(x1) + "," + num(yy) + " ";
        lastX = x1;
        lastY = yy;
        // A deviation equal to the band still counts as inside and gets no dot.
        if (std::fabs(w[i].deviation) > w[i].band) {
            dots += "<circle cx=\"" + num(x0) + "\" cy=\"" + num(yy) + "\" r=\"2.5\" fill=\"" + OUTSIDE + "\"/>";
        }
    }
    out += "<polygon class=\"band\" points=\"" + upper + lower + "\" fill=\"#cfd8dc\" opacity=\"0.8\"/>\n";
    out += "<line x1=\"" + num(ZOOM_LEFT) + "\" y1=\"" + num(mid) + "\" x2=\"" + num(ZOOM_RIGHT) + "\" y2=\"" +
           num(mid) + "\" stroke=\"#888\" stroke-dasharray=\"3 3\"/>\n";
    out += "<polyline class=\"deviation\" data-variable=\"" + xmlEscaped(v.name) + "\" points=\"" + line +
           "\" fill=\"none\" stroke=\"#1565c0\" stroke-width=\"2\"/>\n" + dots + "\n";
    // The overview: each column's range of deviation, red where it left the band.
    double overviewExtent = std::max(1.0, v.largest) * 1.25;
    const std::size_t columns = v.overview.size();
    for (std::size_t c = 0; c < columns; ++c) {
        const DeviationTrace::Column& col = v.overview[c];
        if (col.band < 0) {
            continue;
        }
        // The 0.5 centres the line in its column: with 4 columns over 260 units, the first stands
        // at 680 + 32.5 = 712.5.
        double x = OVERVIEW_LEFT + (OVERVIEW_RIGHT - OVERVIEW_LEFT) * (static_cast<double>(c) + 0.5) / static_cast<double>(columns);
        double a = y(col.high, overviewExtent), b = y(col.low, overviewExtent);
        // Where high and low coincide the line would have no length, so it is stretched by 1 both
        // ways: y 97 becomes 96 to 98.
        out += "<line x1=\"" + num(x) + "\" y1=\"" + num(std::min(a, b - 1)) + "\" x2=\"" + num(x) + "\" y2=\"" +
               num(std::max(b, a + 1)) + "\" stroke=\"" + (col.outside ? OUTSIDE : "#1565c0") + "\"/>";
    }
    // This dashed box marks the zoom's share of the run. It is at least 2 wide, so that a short
    // zoom stays visible in a long run.
    out += "\n<rect x=\"" + num(std::max(OVERVIEW_LEFT, whole.x(fromMs))) + "\" y=\"" + num(TOP) + "\" width=\"" +
           num(std::max(2.0, std::min(OVERVIEW_RIGHT, whole.x(toMs)) - std::max(OVERVIEW_LEFT, whole.x(fromMs)))) +
           "\" height=\"" + num(BOTTOM - TOP) + "\" fill=\"none\" stroke=\"#333\" stroke-dasharray=\"2 2\"/>\n";
    // Axes: values at the zoom's left, times below both.
    for (double d : {extent / 1.25, 0.0, -extent / 1.25}) {
        // Dividing by 1.25 takes the headroom out again, so the labels show the largest value
        // itself. The plus is added by hand because %g writes only a minus.
        out += "<text x=\"" + num(ZOOM_LEFT - 6) + "\" y=\"" + num(y(d, extent) + 4) + "\" " + FONT +
               " font-size=\"11\" text-anchor=\"end\" fill=\"#444\">" + (d > 0 ? "+" : "") + value(d) + "</text>\n";
    }
    // Times at whole steps (the wall clock's when there is one), the ends where none falls.
    for (const Axis* axis : {&zoom, &whole}) {
        const long long from = static_cast<long long>(axis->fromMs), to = static_cast<long long>(axis->toMs);
        long long stepMs = 0;
        std::vector<long long> ticks = clock.ticks(from, to, axis == &zoom ? 6 : 3, stepMs);
        // A single tick gives no sense of scale, so the axis's two ends replace it. They need not
        // fall on a whole step, hence the step of 1 ms for their labels.
        if (ticks.size() < 2) {
            ticks = {from, to};
            stepMs = 1;
        }
        for (long long ms : ticks) {
            out += "<line x1=\"" + num(axis->x(static_cast<double>(ms))) + "\" y1=\"" + num(BOTTOM) + "\" x2=\"" +
                   num(axis->x(static_cast<double>(ms))) + "\" y2=\"" + num(BOTTOM + 4) + "\" stroke=\"#444\"/>";
            out += "<text x=\"" + num(axis->x(static_cast<double>(ms))) + "\" y=\"" + num(BOTTOM + 16) + "\" " + FONT +
                   " font-size=\"11\" text-anchor=\"middle\" fill=\"#444\">" +
                   xmlEscaped(clock.tickLabel(ms, stepMs, to - from)) + "</text>\n";
        }
    }
    // The escaped bytes are the UTF-8 minus sign; the variable's name is escaped because it may
    // hold characters that XML reserves.
    out += "<text x=\"" + num(ZOOM_LEFT) + "\" y=\"16\" " + FONT + " font-size=\"12\" fill=\"#222\">" +
           xmlEscaped(v.name) + ": new \xe2\x88\x92 reference around the first divergence (band: tolerance)</text>\n";
    out += "<text x=\"" + num(OVERVIEW_LEFT) + "\" y=\"16\" " + FONT +
           " font-size=\"12\" fill=\"#222\">the whole run</text>\n";
    out += "<text x=\"" + num(ZOOM_LEFT) + "\" y=\"" + num(HEIGHT - 6) + "\" " + FONT +
           " font-size=\"11\" fill=\"#444\">time" + (clock.wall() ? " (the recording's clock, UTC)" : "") +
           "</text>\n";
    return out + "</svg>\n";
}

} // namespace korvanesim
