#ifndef KORVANE_SIM_COMMANDS_RUN_FIGURES_H
#define KORVANE_SIM_COMMANDS_RUN_FIGURES_H

#include <memory>
#include <string>
#include <vector>

#include "simulator/model/Tolerance.h"
#include "simulator/model/Trace.h"

namespace korvanesim {

class CsvTraceWriter;
class DeviationTrace;
class OutputStream;
class PlotSummary;
class TraceComparison;

// The compared run's layout twice over: each series, then its reference
// beside it under the same kind (the recording's status is the run's, so
// shaded once), with the scenario's events and title.
TraceLayout overlayLayout(const TraceLayout& run, const std::string& referenceName);

// The first divergence of each variable as a marker, its time as the
// report's text says it; a reference that never leaves the tolerance lies
// on its run's line and is left out.
void markDivergences(TraceLayout& layout, const TraceComparison& comparison, const std::string& referenceName);

// What a report page shows of one run, drawn as it goes in bounded memory:
// the overlay plot (the run, beside its reference when compared) thinned to
// the page, a deviation panel for each variable outside its tolerance, and
// every cycle in a CSV beside the page. diff --html and test --html both
// draw theirs here; diff --plot writes the same overlay.
class RunFigures {
public:
    // run: the run's own layout. referenceName empty: not compared, else the
    // overlay of overlayLayout with one tolerance a recorded variable.
    // fullData: where every cycle goes, null for none. title: the plot's,
    // empty for the run's own.
    RunFigures(const TraceLayout& run, const std::string& referenceName, std::vector<Tolerance> tolerances,
               OutputStream* fullData, const std::string& title = std::string());
    ~RunFigures();
    RunFigures(const RunFigures&) = delete;
    RunFigures& operator=(const RunFigures&) = delete;

    // Takes the samples: the run's, or DiffRun::overlay's when compared.
    TraceSink& sink() { return feed; }

    // After the run: the markers the run's layout ends with (its events and
    // failures), then each divergence of the comparison (null: not compared).
    void finish(const TraceLayout& run, const TraceComparison* comparison);
    const PlotSummary& plot() const { return *summary; }
    // Inline SVG: the overlay, then the panel of each variable outside its
    // tolerance, with wall-clock axes when the run replays a recording.
    std::vector<std::string> figures(const TraceComparison* comparison) const;

private:
    struct Feed : TraceSink {
        std::vector<TraceSink*> sinks;
        void sample(long long cycle, long long timeMs, const long long* values) override;
    };

    TraceLayout layout;
    std::string referenceName;
    std::unique_ptr<PlotSummary> summary;
    std::unique_ptr<DeviationTrace> deviations;
    std::unique_ptr<CsvTraceWriter> data;
    Feed feed;
};

// Said under the plots of a page.
extern const char* const THINNED_NOTE;

} // namespace korvanesim

#endif
