#ifndef KORVANE_SIM_LOAD_TREND_INPUT_H
#define KORVANE_SIM_LOAD_TREND_INPUT_H

#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "hostkit/RegularFile.h"
#include "simulator/load/TrendPoint.h"
#include "simulator/load/TrendReader.h"
#include "simulator/load/TrendTime.h"

namespace korvanekit {
class JsonNode;
struct LoadedConfig;
}

namespace korvanesim {

// A scenario's "trend": the recording it replays and how its points map to
// variables. The file itself is read as the run goes (TrendReader).
struct TrendInput {
    std::string path; // as opened: relative to the scenario file's folder
    TrendColumns columns;
    boost::optional<TrendTime> start;
    std::vector<TrendPoint> points;

    std::vector<std::string> pointNames() const;
    // The recording is read twice, through once at load and again in the
    // run, so it must be a regular file that stays as it was: a FIFO or a
    // device is refused without waiting on it, and a later open that finds
    // the file replaced or changed since the first is refused (InputError).
    TrendReader open() const;
    mutable boost::optional<korvanekit::FileStamp> firstOpened;
};

// Checks every name, value and key against the configuration; throws
// InputError naming the file and the JSON pointer of the offending element.
TrendInput loadTrendInput(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config, const std::string& scenarioFile);

} // namespace korvanesim

#endif
