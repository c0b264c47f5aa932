#ifndef KORVANE_SIM_SVG_PLOT_WRITER_H
#define KORVANE_SIM_SVG_PLOT_WRITER_H

#include <string>

namespace korvanesim {

struct Trace;

// A self-contained SVG line chart of a trace: temperatures in the upper
// panel, error codes and modes in the lower one, a shared time axis, tick
// labels, axis labels, a legend with one entry per series and numbered
// markers for the scenario's events. Each series is one <polyline> with
// class "series" and its variable name in data-variable.
std::string formatSvgPlot(const Trace& trace);

} // namespace korvanesim

#endif
