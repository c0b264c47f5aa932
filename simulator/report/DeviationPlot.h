#ifndef KORVANE_SIM_REPORT_DEVIATION_PLOT_H
#define KORVANE_SIM_REPORT_DEVIATION_PLOT_H

#include <string>
#include <vector>

#include "simulator/report/DeviationTrace.h"
#include "simulator/report/ReportClock.h"

namespace korvanesim {

// One variable's deviation panel as inline SVG (no XML declaration): new −
// reference as a step line over the tolerance band (grey), the samples
// outside it in red, zoomed to the cycles around the first divergence, and
// beside it the whole run in overview with the zoomed stretch framed. The
// status stretches are shaded in both. The y axis spans at least ±1.25
// units, so a one-unit step fills most of it. The line is a <polyline
// class="deviation"> with the variable in data-variable.
std::string formatDeviationPanel(const DeviationTrace::Variable& variable,
                                 const std::vector<DeviationTrace::Stretch>& stretches, long long endMs,
                                 const ReportClock& clock);

} // namespace korvanesim

#endif
