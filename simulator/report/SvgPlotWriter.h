#ifndef KORVANE_SIM_SVG_PLOT_WRITER_H
#define KORVANE_SIM_SVG_PLOT_WRITER_H

#include "simulator/report/OutputStream.h"
#include "simulator/report/PlotSummary.h"

#include <string>

namespace korvanesim {

// A self-contained SVG line chart of a trace: temperatures in the upper
// panel (their axis in the scenario's unit), error codes below, and a panel
// for each mode setting recorded, its modes named; a shared time axis, a
// legend with one entry per series (dashed as its line is, where it lies on
// another) and the scenario's events as numbered markers and a list. Each
// series is one <polyline> with class "series" and its variable name in
// data-variable; each marker is a <g class="event">, and the numbers above
// the chart are <text class="event-label">. Written as it is drawn, in
// slices of a bounded size.
void writeSvgPlot(const PlotSummary& summary, OutputStream& into);
// The same chart whole, for a page that inlines it (its traces thinned).
std::string formatSvgPlot(const PlotSummary& summary);

} // namespace korvanesim

#endif
