/*
 * Feeds a recording's rows into host variables, reading one row ahead of the cycles. applyDue
 * decides which rows are due, and apply handles each cell as a number, a text or a status. Texts
 * and statuses can hold a variable at a set value: holdMeaning saves what was there and end puts a
 * value back, with separate state for the two kinds. Targets, states and tally are all indexed by
 * the point's position in the input.
 */
#include "simulator/run/TrendReplay.h"

#include "reference-host/HostVariable.h"
#include "simulator/load/TrendSurvey.h"
#include "hostkit/InputError.h"
#include "hostkit/HostBuilder.h"

namespace korvanesim {

namespace {

refhost::HostVariable* mustFind(const korvanekit::BuiltHost& host, const std::string& name,
                                const std::string& scenarioFile) {
    return &host.registered(name, scenarioFile + ": /trend");
}

} // namespace

TrendReplay::TrendReplay(const korvanekit::BuiltHost& host, const TrendInput& trend, const std::string& scenarioFile)
    : input(trend), reader(trend.open()), textStates(trend.points.size()), statusStates(trend.points.size()),
      tally(trend.points.size()) {
    for (const TrendPoint& point : input.points) {
        tally[&point - input.points.data()].name = point.name();
        targets.push_back(mustFind(host, point.variable(), scenarioFile));
        for (const auto* meanings : {&point.textMeanings(), &point.statusMeanings()}) {
            for (const auto& text : *meanings) {
                if (!text.second.hold) {
                    // Keyed by the meaning's address inside the input, so the input's points must
                    // not be moved while the replay exists.
                    meaningTargets[&text.second] = mustFind(host, text.second.variable, scenarioFile);
                }
            }
        }
    }
    // The first row is read here so that nextCycleTime has a time to give before the first cycle.
    advance();
}

void TrendReplay::advance() { rowPending = reader.next(row); }

void TrendReplay::applyDue(long long nowMs) {
    if (reader.hasClock()) {
        if (rowPending) {
            // One row a cycle whatever nowMs says, since nextCycleTime gives the cycle its time
            // from this same row.
            apply(row);
            advance();
        }
        return;
    }
    // With rows at 400, 900 and 1500 ms, a cycle at 1000 applies the first two in order and leaves
    // the third pending.
    while (rowPending && row.timeMs <= nowMs) {
        apply(row);
        advance();
    }
}

void TrendReplay::nextCycleTime(long long& sinceStartNs, long long& nowMs) {
    if (rowPending) {
        sinceStartNs = row.clockNs;
        nowMs = row.timeMs;
    }
}

void TrendReplay::end(TextState& state) {
    if (state.meaning != nullptr) {
        meaningTargets.at(state.meaning)
            ->hostWrite(state.meaning->back ? *state.meaning->back : state.restore);
        state.meaning = nullptr;
    }
}

void TrendReplay::holdMeaning(TextState& state, const TextMeaning* meaning) {
    refhost::HostVariable* variable = meaningTargets.at(meaning);
    // Meeting the same meaning again must not save again, or restore would become the held value.
    // From 0, a text that sets 7 saves 0; repeated, it writes 7 and restore is still 0.
    if (state.meaning != meaning) {
        // end runs before current() is read: if both meanings hold the same variable, the old
        // one's value would otherwise be saved.
        end(state);
        state.restore = variable->current();
        state.meaning = meaning;
    }
    variable->hostWrite(meaning->value);
}

void TrendReplay::count(const TrendCell& cell, long long timeMs, bool text) {
    RecordedPointReport& point = tally[cell.point];
    if (cell.status) {
        if (!countText(point.statusesMet, cell.text)) {
            ++point.otherStatuses;
        }
        return;
    }
    // Tested before the counters below grow. Statuses have returned by now, so they move neither
    // firstMs nor lastMs.
    if (point.numbers + point.texts == 0) {
        point.firstMs = timeMs;
    }
    point.lastMs = timeMs;
    if (text) {
        ++point.texts;
        countText(point.textsMet, cell.text); // only texts the scenario names get here
    } else {
        ++point.numbers;
    }
}

RecordingReport TrendReplay::report() const {
    RecordingReport out;
    out.file = reader.name();
    out.originEpochMs = trendEpochMs(reader.origin(), reader.readDialect());
    const TrendLineCounts& counts = reader.counts();
    out.linesBeforeHeader = counts.headerLine - 1;
    // The row read ahead and not yet applied is not the run's.
    out.rows = counts.rows - (rowPending ? 1 : 0);
    out.rowsUnmapped = counts.unmapped;
    out.annotations = counts.annotations;
    out.repeatedHeaders = counts.repeatedHeaders;
    out.emptyLines = counts.empty;
    out.unreadFromLine = rowPending ? row.line : 0;
    out.points = tally;
    return out;
}

void TrendReplay::apply(const TrendRow& r) {
    CellReading reading;
    for (const TrendCell& cell : r.cells) {
        const TrendPoint& point = input.points[cell.point];
        if (cell.status) {
            count(cell, r.timeMs, false);
            // A status no flag of which is named is normal again.
            const TextMeaning* meaning = point.statusMeaning(cell.text);
            if (meaning == nullptr) {
                end(statusStates[cell.point]);
            } else if (!meaning->hold) {
                holdMeaning(statusStates[cell.point], meaning);
            }
            continue;
        }
        if (!point.read(cell.text, reading, why)) {
            reader.fail(r.line, cell.column, why);
        }
        count(cell, r.timeMs, reading.kind == CellReading::TEXT);
        if (reading.kind == CellReading::VALUE) {
            // The held text ends before the write: if it holds this point's own variable,
            // restoring afterwards would overwrite the new reading.
            endText(cell.point);
            targets[cell.point]->hostWrite(reading.value);
            continue;
        }
        const TextMeaning* meaning = reading.meaning;
        if (meaning->hold) {
            continue;
        }
        holdMeaning(textStates[cell.point], meaning);
    }
}

} // namespace korvanesim
