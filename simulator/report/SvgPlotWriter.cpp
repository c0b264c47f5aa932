/*
 * Draws a run's summary as an SVG chart: stacked panels over one time axis, numbered markers above
 * them and a legend on the right. Plot's constructor settles the geometry, since the marker rows
 * decide where the first panel starts and the panels decide the height. Drawing then appends
 * elements to one string, panel by panel, with markers and legend last. That string either goes to
 * an output stream in slices or is returned whole, depending on whether a sink is set. Series
 * values come from the summary's columns, so the work for the lines depends on the number of
 * columns and not on the cycles.
 */
#include "simulator/report/SvgPlotWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "hostkit/TimeFormat.h"
#include "simulator/model/Trace.h"
#include "simulator/report/PlotLayout.h"
#include "simulator/report/ReportClock.h"
#include "simulator/report/XmlText.h"
#include "zologics/Korvane/MapperModeNames.h"

namespace korvanesim {

namespace {

// The chart runs from LEFT to PLOT_RIGHT, 80 to 820, which leaves 280 on the right for the legend.
const double WIDTH = 1100;
const double LEFT = 80;
const double PLOT_RIGHT = LEFT + PlotSummary::CHART_PIXELS;
// The first panel's top when the event numbers take one row; each further
// row adds MARKER_ROW.
const double TOP = 70;
const double MARKER_ROW = 14;
const int MARKER_ROWS = 3;
const double MARKER_FONT = 11;
const double VALUE_PANEL_HEIGHT = 330;
const double CODE_PANEL_HEIGHT = 170;
const double MODE_PANEL_HEIGHT = 80;
const double PANEL_GAP = 30;
const double BOTTOM = 60;
const double TITLE_FONT = 18;
// DejaVu Sans Bold runs about this much wider than the regular face.
const double BOLD_WIDER = 1.12;
// Series that lie on one another for this many pixel columns (a twentieth of
// the width) are told apart by dashes; a crossing or a short touch is not.
const std::size_t COINCIDING_COLUMNS = 36;
const char* const FONT = "font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\"";
// Darker than the palette's red, so that a failure is not taken for a series.
const char* const FAILURE_COLOR = "#a0001c";
// Where a recording says its point is unavailable; light, under the lines.
const char* const STATUS_COLOR = "#ffe0b2";
const char* const PALETTE[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                               "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

// Coordinates with one decimal, and none where it would be 0: 80.0 gives "80" and 12.34 gives
// "12.3". A small negative such as -0.04 would come out as "-0" and is written as "0".
std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string text = buffer;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
        text.resize(text.size() - 2);
    }
    return text == "-0" ? "0" : text;
}

std::string tickText(double value, double step) {
    char buffer[32];
    // As many decimals as the step needs: 0.5 takes one and 0.05 two. The 1e-9 stops a rounding
    // error in the logarithm of a step like 0.1 from adding a decimal.
    int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    return text == "-0" ? "0" : text;
}

// A 1-2-5 step giving about `wanted` intervals over span.
double niceStep(double span, int wanted, double smallest) {
    // The span must be above zero, since its logarithm is taken. A span of 37 with 6 wanted gives
    // a raw step of 6.17 and a magnitude of 1; 1, 2 and 5 are too small, so the step is 10.
    double raw = span / wanted;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= raw) {
            break;
        }
    }
    // A smallest step of 1 keeps an axis of integers from getting ticks between them; 0 sets no
    // limit.
    return std::max(step, smallest);
}

struct Axis {
    double low;
    double high;
    double step;
};

// Widens a range that is too flat, then rounds it outwards to whole steps. A constant 20 becomes
// 15 to 25, gets a step of 2 and ends as an axis from 14 to 26. Codes from 0 to 3 are wide enough
// and get a step of 1; as both ends lie on a tick, the axis grows to -1 to 4.
Axis valueAxis(long long minimum, long long maximum, bool integersOnly) {
    double low = static_cast<double>(minimum);
    double high = static_cast<double>(maximum);
    // Far from zero a double cannot tell values a few units apart, and a
    // constant series there would give an axis of no height.
    double middle = (low + high) / 2;
    // Grows with the distance from zero: around 1e12 it is 1000, so a constant there gets 1000 on
    // either side.
    double resolvable = std::fabs(middle) * 1e-9;
    if (high - low < std::max(integersOnly ? 2.0 : 10.0, resolvable)) {
        double half = std::max(integersOnly ? 1.5 : 5.0, resolvable);
        low = middle - half;
        high = middle + half;
    }
    double step = niceStep(high - low, 6, integersOnly ? 1 : 0);
    Axis axis{std::floor(low / step) * step, std::ceil(high / step) * step, step};
    // Leave the extreme values off the frame so a line along it stays visible.
    if (axis.low == low) {
        axis.low -= step;
    }
    if (axis.high == high) {
        axis.high += step;
    }
    return axis;
}

struct TimeUnit {
    double ms;
    const char* name;
};

TimeUnit timeUnit(long long spanMs) {
    // Each unit serves up to 20 minutes, hours or days, so the numbers on the axis stay short: a
    // run of exactly 20 minutes is still in seconds, and one of 30 minutes is in minutes.
    if (spanMs <= 20LL * 60 * 1000) {
        return TimeUnit{1000, "s"};
    }
    if (spanMs <= 20LL * 3600 * 1000) {
        return TimeUnit{60000, "min"};
    }
    if (spanMs <= 20LL * 24 * 3600 * 1000) {
        return TimeUnit{3600000, "h"};
    }
    return TimeUnit{86400000, "d"};
}

// Cut to fit the width, on a character boundary, with an ellipsis.
std::string fitText(const std::string& text, double width, double fontSize) {
    const std::string ellipsis = "\xe2\x80\xa6";
    if (estimateTextWidth(text, fontSize) <= width) {
        return text;
    }
    std::string cut = text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they go first and then the byte
    // that leads them; a cut between them would leave invalid text in the SVG. When not even the
    // ellipsis fits, the ellipsis alone is returned.
    while (!cut.empty() && estimateTextWidth(cut + ellipsis, fontSize) > width) {
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
            cut.pop_back();
        }
        if (!cut.empty()) {
            cut.pop_back();
        }
    }
    return cut + ellipsis;
}

// One chart in the making. The constructor computes the layout from the summary, and render or
// renderWhole then draws it. It keeps references to the summary and to its layout, so both must
// outlive it.
class Plot {
public:
    explicit Plot(const PlotSummary& s) : summary(s), trace(s.layout()), stretches(s.stretches()) {
        clock.originEpochMs = trace.wallOriginMs;
        startMs = 0;
        // Without samples there is no last cycle to look up, so the axis gets a second of its own.
        endMs = summary.columnsFilled() == 0 ? 1000 : trace.times.atMs(lastSampledCycle());
        // A run of a single cycle at 0 would have no width, and x() divides by it.
        if (endMs <= startMs) {
            endMs = startMs + 1000;
        }
        // Needs startMs and endMs, which x() uses, and must come before the panels, whose top
        // depends on the number of marker rows.
        placeMarkers();
        std::vector<std::size_t> values, codes, valueModes, errorModes;
        // Sorts the drawn series into four groups, one panel each. The mode tables are compared by
        // address, so a series gets a panel of named modes only when it points to one of these two
        // tables; otherwise isCode decides.
        for (std::size_t i = 0; i < trace.series.size(); ++i) {
            const TraceSeries& series = trace.series[i];
            if (!series.drawn) {
                continue;
            }
            (series.modes == &korvane::mapper::VALUE_MODE_NAMES   ? valueModes
             : series.modes == &korvane::mapper::ERROR_MODE_NAMES ? errorModes
             : series.isCode                                      ? codes
                                                                  : values)
                .push_back(i);
        }
        // One row of labels leaves the first panel at 70; three rows push it down to 98.
        double y = TOP + MARKER_ROW * std::max(0, markerRows - 1);
        auto addPanel = [&](const std::vector<std::size_t>& members, double panelHeight, std::string label,
                            bool integersOnly, const korvane::mapper::ModeNames* modes) {
            // An empty group gets no panel and takes no room, so the panels below move up.
            if (!members.empty()) {
                panels.push_back(Panel{members, y, y + panelHeight, label, integersOnly, modes});
                y += panelHeight + PANEL_GAP;
            }
        };
        addPanel(values, VALUE_PANEL_HEIGHT,
                 trace.unit.empty() ? "temperature" : "temperature (" + trace.unit + ")", false, nullptr);
        bool namedMode = false;
        for (std::size_t index : codes) {
            namedMode = namedMode || trace.series[index].name.find("mode") != std::string::npos;
        }
        addPanel(codes, CODE_PANEL_HEIGHT, namedMode ? "error code / mode" : "error code", true, nullptr);
        addPanel(valueModes, MODE_PANEL_HEIGHT, "value mode", true, &korvane::mapper::VALUE_MODE_NAMES);
        addPanel(errorModes, MODE_PANEL_HEIGHT, "error mode", true, &korvane::mapper::ERROR_MODE_NAMES);
        // y stands one gap below the last panel, and that gap is taken back. A lone value panel
        // under one row of labels gives 70 + 330 + 60 = 460.
        height = y - PANEL_GAP + BOTTOM;
        if (panels.empty()) {
            height = TOP + BOTTOM;
        }
    }

    void render(OutputStream& into) {
        // With a sink set, spill can hand over text during the drawing; what is left goes out at
        // the end.
        sink = &into;
        draw();
        sink->write(out);
        out.clear();
    }

    // Whole, for a page that inlines the chart.
    std::string renderWhole() {
        // Without a sink spill does nothing, so the whole chart is still in out when it is moved
        // to the caller.
        sink = nullptr;
        draw();
        return std::move(out);
    }

private:
    // The order matters twice. SVG paints later elements over earlier ones, so the markers lie
    // over the panels. And drawPanel fills the dash patterns that drawLegend reads, so a legend
    // drawn first would show solid lines for dashed series.
    void draw() {
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(WIDTH) + "\" height=\"" +
               num(height) + "\" viewBox=\"0 0 " + num(WIDTH) + " " + num(height) + "\">\n";
        out += "<rect x=\"0\" y=\"0\" width=\"" + num(WIDTH) + "\" height=\"" + num(height) +
               "\" fill=\"#ffffff\"/>\n";
        std::string title = trace.title.empty() ? "korvane-sim trace" : trace.title;
        out += "<text x=\"" + num(LEFT) + "\" y=\"30\" " + FONT + " font-size=\"" + num(TITLE_FONT) +
               "\" font-weight=\"bold\" fill=\"#222\">" +
               xmlEscaped(fitText(title, WIDTH - LEFT - 16, TITLE_FONT * BOLD_WIDER)) + "</text>\n";
        for (const Panel& panel : panels) {
            // Only the lowest panel, found by its address, carries the time labels and the axis
            // title; the others share its scale and show grid lines and tick marks.
            drawPanel(panel, &panel == &panels.back());
        }
        drawMarkers();
        drawLegend();
        out += "</svg>\n";
    }

    // A strip of the chart with a value axis of its own. members are indices into the layout's
    // series, and top and bottom are y coordinates, so top is the smaller number.
    struct Panel {
        std::vector<std::size_t> members;
        double top;
        double bottom;
        std::string label;
        bool integersOnly;
        const korvane::mapper::ModeNames* modes; // a panel of mode settings, drawn by name
    };

    // Maps startMs to 80 and endMs to 820, linearly, so half of the run lies at 450. The
    // constructor has made endMs greater than startMs, which keeps the divisor above zero.
    double x(long long ms) const {
        return LEFT +
               (PLOT_RIGHT - LEFT) * static_cast<double>(ms - startMs) / static_cast<double>(endMs - startMs);
    }

    // The height of a value in axis units. For a series with mode names that is the mode's index,
    // as a mode panel has its ticks at 0, 1 and 2 and not at the values themselves.
    static double level(const TraceSeries& series, long long value) {
        return series.modes ? korvane::mapper::modeIndex(value) : static_cast<double>(value);
    }

    void placeMarkers() {
        std::vector<MarkerLabelRequest> requests;
        requests.reserve(trace.markers.size());
        // The number is the marker's position plus one, the same that drawLegend puts before the
        // marker's text; the two must agree, or a label would point to the wrong event.
        for (std::size_t i = 0; i < trace.markers.size(); ++i) {
            // A failed expectation's number carries a cross.
            std::string number = (trace.markers[i].failure ? "\xE2\x9C\x97" : "") + std::to_string(i + 1);
            requests.push_back(MarkerLabelRequest{x(trace.markers[i].atMs), number});
        }
        // The area reaches 12 beyond the chart on both sides, so the label of a marker at the very
        // start or end can stay centred on its line.
        markerLabels = placeMarkerLabels(
            requests, MarkerLabelArea{LEFT - 12, PLOT_RIGHT + 12, MARKER_ROWS, MARKER_FONT, 4});
        markerRows = 0;
        for (const PlacedMarkerLabel& label : markerLabels) {
            markerRows = std::max(markerRows, label.row + 1);
        }
    }

    void drawPanel(const Panel& panel, bool withTimeLabels) {
        // Three modes at 0, 1 and 2, with half a row of space above and below. A panel without
        // mode names replaces this with an axis fitted to its values.
        Axis axis{-0.5, 2.5, 1};
        if (!panel.modes) {
            long long minimum = std::numeric_limits<long long>::max();
            long long maximum = std::numeric_limits<long long>::min();
            for (std::size_t index : panel.members) {
                for (long long c = 0; c < summary.columnsFilled(); ++c) {
                    minimum = std::min(minimum, summary.at(index, c).low);
                    maximum = std::max(maximum, summary.at(index, c).high);
                }
            }
            // No column was filled, so the two starting values are still in place; an axis around
            // 0 is drawn in their stead.
            if (minimum > maximum) {
                minimum = maximum = 0;
            }
            axis = valueAxis(minimum, maximum, panel.integersOnly);
        }
        // SVG's y grows downwards, so the axis' low end maps to the panel's bottom and its high
        // end to the top.
        auto y = [&](double v) {
            return panel.bottom - (panel.bottom - panel.top) * (v - axis.low) / (axis.high - axis.low);
        };
        out += "<g class=\"panel\">\n";
        out += "<rect x=\"" + num(LEFT) + "\" y=\"" + num(panel.top) + "\" width=\"" +
               num(PLOT_RIGHT - LEFT) + "\" height=\"" + num(panel.bottom - panel.top) +
               "\" fill=\"#fbfbfb\" stroke=\"none\"/>\n";
        // Drawn right after the background, so the shading lies under the grid and the lines.
        drawStretches(panel);
        // Horizontal grid and value ticks; a mode panel names its modes.
        double firstTick = panel.modes ? 0 : axis.low;
        double lastTick = panel.modes ? 2 : axis.high;
        // The half step of tolerance keeps the last tick when repeated addition of a fractional
        // step ends slightly above lastTick.
        for (double v = firstTick; v <= lastTick + axis.step / 2; v += axis.step) {
            double yy = y(v);
            std::string tick =
                panel.modes ? panel.modes->names[static_cast<int>(std::lround(v))] : tickText(v, axis.step);
            out += "<line x1=\"" + num(LEFT) + "\" y1=\"" + num(yy) + "\" x2=\"" + num(PLOT_RIGHT) +
                   "\" y2=\"" + num(yy) + "\" stroke=\"#dddddd\" stroke-width=\"1\"/>\n";
            out += "<text x=\"" + num(LEFT - 8) + "\" y=\"" + num(yy + 4) + "\" " + FONT +
                   " font-size=\"12\" text-anchor=\"end\" fill=\"#333\">" + xmlEscaped(tick) + "</text>\n";
        }
        // Vertical grid and time ticks: the recording's wall clock when it has one.
        TimeUnit unit = timeUnit(endMs - startMs);
        std::vector<std::pair<long long, std::string>> ticks;
        if (clock.wall()) {
            // Set by ticks before the loop's body runs, and then used to label with the precision
            // of that step.
            long long stepMs = 0;
            for (long long ms : clock.ticks(startMs, endMs, 10, stepMs)) {
                ticks.emplace_back(ms, clock.tickLabel(ms, stepMs, endMs - startMs));
            }
        } else {
            double spanUnits = static_cast<double>(endMs - startMs) / unit.ms;
            // Steps are chosen in the unit shown: a run of two hours is 120 min, a tenth of that
            // is 12, and the next round step is 20 min.
            double step = niceStep(spanUnits, 10, 0);
            // Starts at the first whole step not before startMs; the 1e-6 keeps a tick at endMs
            // despite rounding.
            for (double t = std::ceil(static_cast<double>(startMs) / unit.ms / step) * step;
                 t * unit.ms <= static_cast<double>(endMs) + 1e-6; t += step) {
                ticks.emplace_back(static_cast<long long>(std::llround(t * unit.ms)), tickText(t, step));
            }
        }
        for (const auto& tick : ticks) {
            double xx = x(tick.first);
            out += "<line x1=\"" + num(xx) + "\" y1=\"" + num(panel.top) + "\" x2=\"" + num(xx) + "\" y2=\"" +
                   num(panel.bottom) + "\" stroke=\"#e6e6e6\" stroke-width=\"1\"/>\n";
            out += "<line x1=\"" + num(xx) + "\" y1=\"" + num(panel.bottom) + "\" x2=\"" + num(xx) +
                   "\" y2=\"" + num(panel.bottom + 5) + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
            if (withTimeLabels) {
                out += "<text x=\"" + num(xx) + "\" y=\"" + num(panel.bottom + 20) + "\" " + FONT +
                       " font-size=\"12\" text-anchor=\"middle\" fill=\"#333\">" + xmlEscaped(tick.second) +
                       "</text>\n";
            }
        }
        // Axes.
        out += "<line x1=\"" + num(LEFT) + "\" y1=\"" + num(panel.top) + "\" x2=\"" + num(LEFT) + "\" y2=\"" +
               num(panel.bottom) + "\" stroke=\"#333\" stroke-width=\"1.5\"/>\n";
        out += "<line x1=\"" + num(LEFT) + "\" y1=\"" + num(panel.bottom) + "\" x2=\"" + num(PLOT_RIGHT) +
               "\" y2=\"" + num(panel.bottom) + "\" stroke=\"#333\" stroke-width=\"1.5\"/>\n";
        double middle = (panel.top + panel.bottom) / 2;
        // The rotation is about the text's own anchor, so it stays centred on the panel, and its
        // length is limited by the panel's height, not by a width.
        out += "<text x=\"14\" y=\"" + num(middle) + "\" " + FONT +
               " font-size=\"13\" text-anchor=\"middle\" fill=\"#222\" transform=\"rotate(-90 14 " +
               num(middle) + ")\">" + xmlEscaped(fitText(panel.label, panel.bottom - panel.top, 13)) +
               "</text>\n";
        if (withTimeLabels) {
            out += "<text x=\"" + num((LEFT + PLOT_RIGHT) / 2) + "\" y=\"" + num(panel.bottom + 42) + "\" " +
                   FONT + " font-size=\"13\" text-anchor=\"middle\" fill=\"#222\">" +
                   (clock.wall() ? xmlEscaped(clock.wallAxisTitle(startMs)) : "time (" + std::string(unit.name) + ")") +
                   "</text>\n";
        }
        // The columns of the whole panel are gathered before any line is drawn, since a series'
        // dash depends on the ones before it.
        std::vector<DrawnColumns> drawn;
        for (std::size_t index : panel.members) {
            drawn.push_back(columns(index, y));
        }
        std::vector<std::string> dashes = dashPatterns(drawn, COINCIDING_COLUMNS);
        for (std::size_t k = 0; k < panel.members.size(); ++k) {
            // Stored before drawSeries, which looks it up, and kept for the legend.
            dash[panel.members[k]] = dashes[k];
            drawSeries(panel.members[k], y);
        }
        out += "</g>\n";
    }

    // The recorded status stretches, shaded over the panel: merged by pixel
    // column, so a point that flaps stays a few rectangles.
    void drawStretches(const Panel& panel) {
        const std::size_t count = static_cast<std::size_t>(PLOT_RIGHT - LEFT);
        // One flag per pixel and variable, so overlapping or repeated stretches of a variable
        // merge. Variables stay apart, since each rectangle's title names its own.
        std::map<std::string, std::vector<bool>> covered;
        for (const StatusStretch& stretch : stretches) {
            std::vector<bool>& pixels = covered[stretch.variable];
            pixels.resize(count, false);
            double a = std::max(0.0, std::floor(x(stretch.fromMs) - LEFT));
            // A stretch still open at the end lasts past the last cycle, and so past the chart's
            // edge; it is cut there.
            double b = std::min(static_cast<double>(count), std::ceil(x(stretch.toMs) - LEFT));
            // Covers at least one pixel, so a short stretch stays visible: a start and an end both
            // at offset 10 still mark pixel 10.
            for (double p = a; p < std::max(b, a + 1) && p < static_cast<double>(count); ++p) {
                pixels[static_cast<std::size_t>(p)] = true;
            }
        }
        for (const auto& variable : covered) {
            for (std::size_t p = 0; p < count; ++p) {
                if (!variable.second[p]) {
                    continue;
                }
                std::size_t end = p;
                while (end < count && variable.second[end]) {
                    ++end;
                }
                out += "<rect class=\"status\" x=\"" + num(LEFT + static_cast<double>(p)) + "\" y=\"" +
                       num(panel.top) + "\" width=\"" + num(static_cast<double>(end - p)) + "\" height=\"" +
                       num(panel.bottom - panel.top) + "\" fill=\"" + STATUS_COLOR + "\"><title>" +
                       xmlEscaped(variable.first) + " not 0 (recorded status)</title></rect>\n";
                // The pixel at end is unmarked or past the last one, so the loop's increment may
                // skip it.
                p = end;
            }
        }
    }

    // The lowest and highest y the series takes in each pixel column.
    template <typename Y> DrawnColumns columns(std::size_t index, Y y) const {
        std::size_t count = static_cast<std::size_t>(PLOT_RIGHT - LEFT);
        // Low above high marks a pixel column without a line, as dashPatterns expects, and lets
        // the first value replace both.
        DrawnColumns drawn{std::vector<double>(count, std::numeric_limits<double>::infinity()),
                           std::vector<double>(count, -std::numeric_limits<double>::infinity())};
        auto pixel = [&](long long cycle) {
            // The end of the run lies at offset 740, one past the last pixel, and is counted in
            // pixel 739.
            double c = std::floor(x(trace.times.atMs(cycle)) - LEFT);
            return static_cast<std::size_t>(std::max(0.0, std::min(static_cast<double>(count - 1), c)));
        };
        const TraceSeries& series = trace.series[index];
        for (long long c = 0; c < summary.columnsFilled(); ++c) {
            const PlotSummary::Column& column = summary.at(index, c);
            double a = y(level(series, column.low));
            double b = y(level(series, column.high));
            // The column's range where it starts, then its last value until the next one.
            std::size_t from = pixel(summary.firstCycle(c));
            // The line holds its last value up to where the next column starts. With starts at
            // pixels 10 and 13, pixel 10 gets the column's whole range and pixels 11 to 13 its
            // last value. The last filled column covers just its own pixel.
            std::size_t to = c + 1 < summary.columnsFilled() ? pixel(summary.firstCycle(c + 1)) : from;
            for (std::size_t p = from; p <= to; ++p) {
                // Because y grows downwards, the highest value has the smallest y, so the ends are
                // sorted again here.
                double last = p == from ? std::min(a, b) : y(level(series, column.last));
                double lastHigh = p == from ? std::max(a, b) : last;
                drawn.low[p] = std::min(drawn.low[p], last);
                drawn.high[p] = std::max(drawn.high[p], lastHigh);
            }
        }
        return drawn;
    }

    template <typename Y> void drawSeries(std::size_t index, Y yOfLevel) {
        const TraceSeries& series = trace.series[index];
        auto y = [&](long long value) {
            return yOfLevel(level(series, value));
        };
        // Values hold from one cycle to the next, so the line is drawn in
        // steps; only the corners are written. A column of many cycles is a
        // fraction of a pixel wide: its changes are drawn as one upright
        // stroke over its range, ending at its last value.
        std::string points;
        // lastX and lastValue hold the end of the line so far and mean nothing until the first
        // point, which is why the first column calls point directly and not stepTo.
        double lastX = 0;
        long long lastValue = 0;
        auto point = [&](double xx, long long value) {
            points += (points.empty() ? "" : " ") + num(xx) + "," + num(y(value));
            lastX = xx;
            lastValue = value;
        };
        // A change at xx: the line runs level to xx, then upright to the new value.
        auto stepTo = [&](double xx, long long value) {
            // An unchanged value writes nothing. A line at 5 from x 80 that becomes 7 at x 100
            // adds the points (100, 5) and (100, 7); the first is left out when the line already
            // stands at that x.
            if (value != lastValue) {
                if (xx != lastX) {
                    point(xx, lastValue);
                }
                point(xx, value);
            }
        };
        for (long long c = 0; c < summary.columnsFilled(); ++c) {
            const PlotSummary::Column& column = summary.at(index, c);
            double xx = x(trace.times.atMs(summary.firstCycle(c)));
            if (c == 0) {
                point(xx, column.first);
            } else {
                stepTo(xx, column.first);
            }
            // With a single value in the column, the step to its first value has said it all.
            if (column.low != column.high) {
                // The extreme farther from the last value first, so the stroke ends there.
                bool lowFirst = column.high - column.last <= column.last - column.low;
                // With first 3, low 1, high 9 and last 8, the last value is nearer the high, so
                // the stroke goes 3, 1, 9, 8. A step to the value the line already has adds no
                // point.
                stepTo(xx, lowFirst ? column.low : column.high);
                stepTo(xx, lowFirst ? column.high : column.low);
                stepTo(xx, column.last);
            }
        }
        if (summary.columnsFilled() > 0) {
            double endX = x(trace.times.atMs(lastSampledCycle()));
            // Points are written at changes only, so a level end still has to be carried to the
            // last sampled cycle.
            if (endX != lastX) {
                point(endX, lastValue);
            }
            // A run of one cycle has a single point, which would show no line; it is drawn level
            // across the chart.
            if (lastSampledCycle() == 0) {
                point(PLOT_RIGHT, lastValue);
            }
        }
        out += "<polyline class=\"series\" data-variable=\"" + xmlEscaped(series.name) + "\" points=\"" +
               points + "\" fill=\"none\" stroke=\"" + color(index) + "\" stroke-width=\"2\"" +
               dashAttribute(index) + " stroke-linejoin=\"round\"/>\n";
    }

    long long lastSampledCycle() const { return summary.lastCycle(); }

    std::string dashAttribute(std::size_t index) const {
        auto found = dash.find(index);
        // An absent or empty pattern means a solid line, and the attribute is left out altogether.
        return found == dash.end() || found->second.empty() ? ""
                                                            : " stroke-dasharray=\"" + found->second + "\"";
    }

    std::string color(std::size_t index) const {
        // The colour follows the index in the layout, counting series that are not drawn, so line
        // and legend agree. After ten series the colours repeat: indices 0 and 10 share one.
        return PALETTE[index % (sizeof PALETTE / sizeof PALETTE[0])];
    }

    void drawMarkers() {
        // The lines run from the first panel's top to the last one's bottom, so without panels
        // there is nothing to draw them across.
        if (panels.empty()) {
            return;
        }
        double top = panels.front().top;
        double bottom = panels.back().bottom;
        for (std::size_t i = 0; i < trace.markers.size(); ++i) {
            double xx = x(trace.markers[i].atMs);
            bool failure = trace.markers[i].failure;
            // A failed expectation is drawn like an event, in red and solid.
            out += std::string(failure ? "<g class=\"event failure\">" : "<g class=\"event\">") +
                   "<line x1=\"" + num(xx) + "\" y1=\"" + num(top) + "\" x2=\"" + num(xx) + "\" y2=\"" +
                   num(bottom) +
                   (failure ? "\" stroke=\"" + std::string(FAILURE_COLOR) + "\" stroke-width=\"1.5\"/></g>\n"
                            : "\" stroke=\"#888\" stroke-width=\"1\" stroke-dasharray=\"4 3\"/></g>\n");
            spill();
        }
        for (const PlacedMarkerLabel& label : markerLabels) {
            // Row 0 sits 8 above the first panel and each further row 14 higher: with the top at
            // 98, row 2 is at 62.
            double labelY = top - 8 - label.row * MARKER_ROW;
            bool failure = false;
            // A label shared by several markers turns red as soon as one of them is a failure, so
            // that a failure is not lost among its neighbours.
            for (std::size_t member : label.members) {
                failure = failure || trace.markers[member].failure;
            }
            out += "<text class=\"event-label\" x=\"" + num(label.x) + "\" y=\"" + num(labelY) + "\" " +
                   FONT + " font-size=\"" + num(MARKER_FONT) + "\" text-anchor=\"middle\"" +
                   (failure ? " font-weight=\"bold\" fill=\"" + std::string(FAILURE_COLOR) + "\">"
                            : std::string(" fill=\"#555\">")) +
                   xmlEscaped(label.text) + "</text>\n";
            spill();
        }
    }

    // A marker a cycle makes the chart a hundred bytes a cycle: what is drawn
    // goes out in slices, not held whole.
    void spill() {
        // Called after complete elements. The size is checked only then, so a slice can be
        // somewhat larger than SPILL_BYTES.
        if (sink && out.size() >= SPILL_BYTES) {
            sink->write(out);
            out.clear();
        }
    }

    void drawLegend() {
        double lx = PLOT_RIGHT + 24;
        double ly = (panels.empty() ? TOP : panels.front().top) + 4;
        out += "<g class=\"legend\">\n";
        for (std::size_t index = 0; index < trace.series.size(); ++index) {
            if (!trace.series[index].drawn) {
                continue;
            }
            out += "<g class=\"legend-entry\">";
            out += "<line x1=\"" + num(lx) + "\" y1=\"" + num(ly) + "\" x2=\"" + num(lx + 26) + "\" y2=\"" +
                   num(ly) + "\" stroke=\"" + color(index) + "\" stroke-width=\"3\"" + dashAttribute(index) +
                   "/>";
            // The name gets what is left of the page after the line sample and a margin, 214 wide.
            out += "<text x=\"" + num(lx + 34) + "\" y=\"" + num(ly + 4) + "\" " + FONT +
                   " font-size=\"12\" fill=\"#222\">" +
                   xmlEscaped(fitText(trace.series[index].name, WIDTH - lx - 42, 12)) + "</text>";
            out += "</g>\n";
            ly += 20;
        }
        // One entry per variable, however many stretches it has, in the order in which the
        // variables first left 0, since the stretches are sorted by start.
        std::vector<std::string> shaded;
        for (const StatusStretch& stretch : stretches) {
            if (std::find(shaded.begin(), shaded.end(), stretch.variable) == shaded.end()) {
                shaded.push_back(stretch.variable);
            }
        }
        for (const std::string& variable : shaded) {
            out += "<g class=\"legend-entry\"><rect x=\"" + num(lx) + "\" y=\"" + num(ly - 6) +
                   "\" width=\"26\" height=\"12\" fill=\"" + STATUS_COLOR + "\"/>";
            out += "<text x=\"" + num(lx + 34) + "\" y=\"" + num(ly + 4) + "\" " + FONT +
                   " font-size=\"12\" fill=\"#222\">" +
                   xmlEscaped(fitText(variable + " not 0 (status)", WIDTH - lx - 42, 12)) + "</text></g>\n";
            ly += 20;
        }
        if (!trace.markers.empty()) {
            ly += 14;
            out += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) + "\" " + FONT +
                   " font-size=\"12\" font-weight=\"bold\" fill=\"#222\">Events</text>\n";
            ly += 18;
            // How many lines of 15 fit above the bottom margin. A long list of series can leave
            // less than nothing, and a negative number must not be converted to an unsigned one.
            std::size_t room = static_cast<std::size_t>(std::max(0.0, (height - 20 - ly) / 15));
            // When the list does not fit, one line is given up for the count of the rest: with
            // room for 20 and 25 markers, 19 are listed and "6 more" follows. With no room at all
            // that count is still written.
            std::size_t shown =
                trace.markers.size() <= room ? trace.markers.size() : (room == 0 ? 0 : room - 1);
            for (std::size_t i = 0; i < shown; ++i) {
                std::string line = std::to_string(i + 1) + ". " + markerTime(trace.markers[i].atMs) + ": " +
                                   trace.markers[i].label;
                out += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) + "\" " + FONT +
                       " font-size=\"11\" fill=\"" + (trace.markers[i].failure ? FAILURE_COLOR : "#444") +
                       "\">" + xmlEscaped(fitText(line, WIDTH - lx - 8, 11)) + "</text>\n";
                ly += 15;
            }
            if (shown < trace.markers.size()) {
                out += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) + "\" " + FONT +
                       " font-size=\"11\" fill=\"#444\">\xe2\x80\xa6 and " +
                       std::to_string(trace.markers.size() - shown) + " more</text>\n";
            }
        }
        out += "</g>\n";
    }

    // Seconds for short runs, h:mm:ss where seconds would run into the thousands.
    std::string markerTime(long long ms) const {
        if (clock.wall()) {
            return clock.label(ms, endMs - startMs);
        }
        // The same limit at which timeUnit leaves seconds, so the list and the axis change over
        // together.
        if (endMs - startMs <= 20LL * 60 * 1000) {
            return korvanekit::formatSeconds(ms) + " s";
        }
        return korvanekit::formatClock(ms);
    }

    const PlotSummary& summary;
    const TraceLayout& trace;
    ReportClock clock;
    std::vector<StatusStretch> stretches;
    std::vector<Panel> panels;
    std::vector<PlacedMarkerLabel> markerLabels;
    int markerRows = 0;
    // Stroke pattern by series index, written by drawPanel and read for both the line and its
    // legend entry.
    std::map<std::size_t, std::string> dash;
    double height = 0;
    long long startMs = 0;
    long long endMs = 0;
    static constexpr std::size_t SPILL_BYTES = 1 << 20;
    OutputStream* sink = nullptr;
    // The text drawn and not yet passed to the sink.
    std::string out;
};

} // namespace

void writeSvgPlot(const PlotSummary& summary, OutputStream& into) { Plot(summary).render(into); }

std::string formatSvgPlot(const PlotSummary& summary) { return Plot(summary).renderWhole(); }

} // namespace korvanesim
