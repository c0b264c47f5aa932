/*
 * Feeds one stream of samples to the sinks behind a page's figures and turns what they gather into
 * inline SVG. The constructor settles the layout and registers the sinks, the run fills them,
 * finish() sets the final markers and figures() formats the result, so the calls go in that order.
 * In a compared run the layout lists the run's series first and the references after them, and the
 * divergence marking counts on that.
 */
#include "simulator/commands/RunFigures.h"

#include <algorithm>

#include "hostkit/TimeFormat.h"
#include "simulator/report/CsvTraceWriter.h"
#include "simulator/report/DeviationPlot.h"
#include "simulator/report/DeviationTrace.h"
#include "simulator/report/HtmlReport.h"
#include "simulator/report/PlotSummary.h"
#include "simulator/report/ReportClock.h"
#include "simulator/report/SvgPlotWriter.h"
#include "simulator/report/TraceComparison.h"

namespace korvanesim {

const char* const THINNED_NOTE = "The plots are thinned to the page; every cycle is in the CSV file beside it.";

TraceLayout overlayLayout(const TraceLayout& run, const std::string& referenceName) {
    TraceLayout layout = run;
    // Loops over run.series and not the copy, since appending to the vector being walked would
    // invalidate its iterators.
    for (const TraceSeries& series : run.series) {
        TraceSeries reference = series;
        reference.name = series.name + " (" + referenceName + ")";
        reference.status = false;
        layout.series.push_back(reference);
    }
    return layout;
}

void markDivergences(TraceLayout& layout, const TraceComparison& comparison, const std::string& referenceName) {
    // The layout has to be an overlay: with 6 series there are 3 variables, and the reference of
    // variable 1 is series 3 + 1 = 4.
    const std::size_t variables = layout.series.size() / 2;
    for (std::size_t i = 0; i < comparison.divergences().size(); ++i) {
        const Divergence& d = comparison.divergences()[i];
        if (i < variables && d.outside == 0) {
            layout.series[variables + i].drawn = false;
        }
        if (d.first) {
            layout.markers.push_back(TraceMarker{
                d.first->timeMs,
                d.name + " at " + korvanekit::formatSeconds(d.first->timeMs) + " s: " +
                    std::to_string(d.first->value) + ", " + referenceName + " " +
                    (d.first->reference ? std::to_string(*d.first->reference) : std::string("none")),
                true});
        }
    }
    // Events were in the list before the divergences, and the stable sort keeps them ahead at
    // equal times.
    std::stable_sort(layout.markers.begin(), layout.markers.end(),
                     [](const TraceMarker& a, const TraceMarker& b) { return a.atMs < b.atMs; });
}

void RunFigures::Feed::sample(long long cycle, long long timeMs, const long long* values) {
    for (TraceSink* sink : sinks) {
        sink->sample(cycle, timeMs, values);
    }
}

RunFigures::RunFigures(const TraceLayout& run, const std::string& reference, std::vector<Tolerance> tolerances,
                       OutputStream* fullData, const std::string& title)
    : layout(reference.empty() ? run : overlayLayout(run, reference)), referenceName(reference) {
    if (!title.empty()) {
        layout.title = title;
    }
    summary.reset(new PlotSummary(layout));
    feed.sinks.push_back(summary.get());
    if (!reference.empty()) {
        deviations.reset(new DeviationTrace(layout, std::move(tolerances)));
        feed.sinks.push_back(deviations.get());
    }
    if (fullData != nullptr) {
        data.reset(new CsvTraceWriter(*fullData, layout, 0));
        feed.sinks.push_back(data.get());
    }
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
RunFigures::~RunFigures() = default;

void RunFigures::finish(const TraceLayout& run, const TraceComparison* comparison) {
    // Assigning drops the markers copied at construction, so events are not listed twice.
    layout.markers = run.markers;
    if (comparison != nullptr && !referenceName.empty()) {
        markDivergences(layout, *comparison, referenceName);
    }
}

std::vector<std::string> RunFigures::figures(const TraceComparison* comparison) const {
    std::vector<std::string> out{inlineSvg(formatSvgPlot(*summary))};
    if (comparison != nullptr && deviations) {
        const ReportClock clock{layout.wallOriginMs};
        const std::vector<DeviationTrace::Stretch> stretches = deviations->stretches();
        // The panels pair the two lists by index, so the loop stops at the shorter one.
        for (std::size_t i = 0; i < comparison->divergences().size() && i < deviations->variables().size(); ++i) {
            if (comparison->divergences()[i].outside != 0) {
                out.push_back(
                    formatDeviationPanel(deviations->variables()[i], stretches, deviations->endMs(), clock));
            }
        }
    }
    return out;
}

} // namespace korvanesim
