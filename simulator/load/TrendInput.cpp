/*
 * Turns the "trend" part of a scenario into a TrendInput and opens the recording it names.
 * loadTrendInput works in layers: a preset fills the columns and the dialect, the scenario's own
 * layout, column names and dialect keys are then written over them, and the points come last, each
 * checked against the configuration. Bad input ends in fail() on the JSON node at fault, and the
 * code after such a call relies on it not returning. TrendInput::open makes a reader from the
 * result and keeps the file's stamp in the TrendInput, so that a later open can be compared with
 * an earlier one.
 */
#include "simulator/load/TrendInput.h"

#include <cmath>

#include <unistd.h>

#include "hostkit/ConfigLoader.h"
#include "hostkit/InputError.h"
#include "hostkit/JsonDocument.h"
#include "hostkit/ScaledWhole.h"
#include "simulator/load/TrendPreset.h"

namespace korvanesim {

namespace {

// Refuses a variable that the configuration does not describe, then one whose type is not an
// integer. The null test has to come first and fail() has to throw, because the type is
// dereferenced right after it.
zobase::Type integerTypeOf(const korvanekit::JsonNode& nameNode, const korvanekit::LoadedConfig& config, const std::string& name) {
    const zobase::Type* it = config.typeOf(name);
    if (it == nullptr) {
        nameNode.fail("no variable \"" + name + "\" is described in " + config.fileName);
    }
    if (!korvanekit::isDigitType(*it)) {
        nameNode.fail("the variable \"" + name + "\" has type " + zobase::getTypeAsString(*it) +
                      "; a recording sets only integer variables");
    }
    return *it;
}

// Reads the value by the variable's own type and then holds it to the declared limits, so a bad
// value is refused at load and not in the middle of a run. Callers pass the name through
// integerTypeOf first, so it is known to be described before typeAt looks it up.
zobase::Variant typedValue(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config, const std::string& name) {
    zobase::Variant value = korvanekit::readTypedValue(node, config.typeAt(name), name);
    korvanekit::checkDeclaredLimits(node, config, name, value);
    return value;
}

// Shared by texts and status flags, which take the same two forms. "hold" sets only the flag and
// names no variable; the object form names a variable, which need not be the point's own.
TextMeaning readMeaning(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config) {
    TextMeaning meaning;
    if (node.raw().is_string()) {
        if (node.asString() != "hold") {
            node.fail("expected \"hold\" or an object { \"set\": VARIABLE, \"value\": VALUE }");
        }
        meaning.hold = true;
        return meaning;
    }
    node.expectObject({"set", "value", "back"});
    korvanekit::JsonNode nameNode = node.child("set");
    meaning.variable = nameNode.asString();
    // Called for its checks alone; typedValue looks the type up again.
    integerTypeOf(nameNode, config, meaning.variable);
    meaning.value = typedValue(node.child("value"), config, meaning.variable);
    // Optional, and checked against the same variable's type and limits as "value".
    if (node.has("back")) {
        meaning.back = typedValue(node.child("back"), config, meaning.variable);
    }
    return meaning;
}

// The name of the status column goes out through statusColumn, as it belongs to the file's columns
// and not to the point. It is left as passed in when the point has no "status".
TrendPoint readPoint(const std::string& name, const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config,
                     std::string& statusColumn) {
    node.expectObject({"variable", "scale", "offset", "texts", "status"});
    korvanekit::JsonNode nameNode = node.child("variable");
    std::string variable = nameNode.asString();
    zobase::Type type = integerTypeOf(nameNode, config, variable);
    // Null when the variable declares no limits; min and max then stay empty and only the type
    // bounds the values.
    const korvanekit::DeclaredLimits* limits = config.limitsOf(variable);
    zobase::OptionalVariantValue min, max;
    if (limits != nullptr) {
        min = limits->min;
        max = limits->max;
    }
    TrendPoint point(name, variable, type, min, max);
    point.setScaling(korvanekit::Scaling::read(node));
    if (node.has("texts")) {
        korvanekit::JsonNode texts = node.child("texts");
        texts.expectObject();
        for (const std::string& text : texts.keys()) {
            if (text.empty()) {
                texts.fail("an empty cell changes nothing; it needs no meaning");
            }
            // TrendPoint::read looks up a text only when the cell is not a number, so a meaning
            // for "0" or "1e3" would never be reached.
            if (isTrendNumber(text)) {
                texts.child(text).fail("\"" + text +
                                       "\" is read as a number; a meaning is for a text that is not");
            }
            point.addText(text, readMeaning(texts.child(text), config));
        }
    }
    if (node.has("status")) {
        korvanekit::JsonNode status = node.child("status");
        status.expectObject({"column", "flags"});
        statusColumn = status.child("column").asString();
        // An empty name in statusColumns stands for a point without a status column, so a name
        // that is given must not be empty.
        if (statusColumn.empty()) {
            status.child("column").fail("name the status column, or \"next\" for the column after the point's");
        }
        korvanekit::JsonNode flags = status.child("flags");
        flags.expectObject();
        for (const std::string& flag : flags.keys()) {
            // statusMeaning splits a cell at its commas, so a flag named "A,B" could never match:
            // the cell would be looked up as "A" and then as "B".
            if (flag.empty() || flag.find_first_of("{},") != std::string::npos) {
                flags.fail("\"" + flag + "\" is not a flag: a status cell's flags stand between braces, apart by commas");
            }
            point.addStatusFlag(flag, readMeaning(flags.child(flag), config));
        }
    }
    return point;
}

// One character of a set, as the scenario writes it ("\t" is JSON's tab).
char oneOf(const korvanekit::JsonNode& node, const std::string& allowed, const char* what) {
    // The size is counted in bytes, so a character that takes several in UTF-8 is refused as well.
    const std::string text = node.asString();
    if (text.size() != 1 || allowed.find(text[0]) == std::string::npos) {
        node.fail("expected " + std::string(what) + ", found \"" + text + "\"");
    }
    return text[0];
}

// Changes only the settings whose keys are present; the others keep the preset's value or the
// default. "timeFormat" must be read before "zone", which needs to know whether there is a
// pattern.
void readDialect(const korvanekit::JsonNode& node, TrendDialect& dialect) {
    if (node.has("delimiter")) {
        dialect.delimiter = oneOf(node.child("delimiter"), ",;\t|", "\",\", \";\", \"|\" or a tab \"\\t\"");
        dialect.delimiterGiven = true;
    }
    if (node.has("decimal")) {
        dialect.decimal = oneOf(node.child("decimal"), ".,", "\".\" or \",\"");
    }
    if (node.has("skip")) {
        const double skip = node.child("skip").asNumber();
        // The negated comparison also refuses a NaN, and the upper bound keeps the cast below in
        // range. 3 passes, 2.5 fails the floor test.
        if (!(skip >= 0) || skip != std::floor(skip) || skip > 1000000) {
            node.child("skip").fail("expected a whole number of lines, 0 or more");
        }
        dialect.skipLines = static_cast<long long>(skip);
    }
    if (node.has("header")) {
        const std::string header = node.child("header").asString();
        if (header != "first" && header != "find") {
            node.child("header").fail("expected \"first\" (the first line read) or \"find\" (the first line that "
                                      "names the time column), found \"" + header + "\"");
        }
        // "first" stores false and so can undo a preset that searches for the header.
        dialect.findHeader = header == "find";
    }
    if (node.has("annotation")) {
        const std::string text = node.child("annotation").asString();
        if (text.size() > 1) {
            node.child("annotation").fail("expected the one character annotation lines begin with, or \"\" for none");
        }
        // An empty text turns off annotation lines that a preset has set.
        dialect.annotation = text.empty() ? '\0' : text[0];
    }
    if (node.has("unit")) {
        const std::string unit = node.child("unit").asString();
        bool known = false;
        // Compared through unitName, so the spellings accepted here are the ones it gives. A new
        // unit must be added to this list to be accepted.
        for (TrendTimeUnit u : {TrendTimeUnit::SECONDS, TrendTimeUnit::MILLISECONDS, TrendTimeUnit::MICROSECONDS,
                                TrendTimeUnit::NANOSECONDS}) {
            if (unit == unitName(u)) {
                dialect.unit = u;
                known = true;
            }
        }
        if (!known) {
            node.child("unit").fail("expected \"s\", \"ms\", \"us\" or \"ns\", found \"" + unit + "\"");
        }
    }
    if (node.has("timeFormat")) {
        dialect.timePattern = node.child("timeFormat").asString();
        // This also refuses an empty format, so the key cannot be used to clear a preset's
        // pattern.
        if (dialect.timePattern.find('%') == std::string::npos) {
            node.child("timeFormat").fail("a time format names its fields as %Y, %m, %d, %H, %M, %S, ...");
        }
    }
    if (node.has("zone")) {
        std::string why;
        if (!TrendZone::find(node.child("zone").asString(), dialect.zone, why)) {
            node.child("zone").fail(why);
        }
        // Tests the dialect and not the "timeFormat" key, since the pattern may also come from the
        // preset.
        if (dialect.timePattern.empty()) {
            node.child("zone").fail("a zone is for local times read by a \"timeFormat\" without %z or %Z");
        }
    }
    if (node.has("zones")) {
        korvanekit::JsonNode zones = node.child("zones");
        zones.expectObject();
        for (const std::string& name : zones.keys()) {
            const std::string offset = zones.child(name).asString();
            int minutes = 0;
            TrendTime probe;
            std::string why;
            // The offset read as a pattern would read it in a file.
            if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != std::string::npos) {
                zones.fail("\"" + name + "\" is not a zone abbreviation (letters only)");
            }
            if (!parsePatternTime("1970-01-01 " + offset, "%Y-%m-%d %z", {}, probe, why)) {
                zones.child(name).fail("expected the abbreviation's UTC offset as \"+hh:mm\", found \"" + offset + "\"");
            }
            // Local midnight of 1970-01-01 lies before the UTC epoch by the offset, hence the
            // minus sign. For "+02:00" the probe is -7200000 ms, which gives 120 minutes east;
            // "-05:00" gives 18000000 ms and so -300.
            minutes = static_cast<int>(-probe.ms / 60000);
            // Adds to the preset's abbreviations and replaces one of the same name.
            dialect.zones[name] = minutes;
        }
    }
    if (node.has("order")) {
        const std::string order = node.child("order").asString();
        bool known = false;
        for (TrendOrder o : {TrendOrder::TIME, TrendOrder::GROUPED, TrendOrder::NEWEST_FIRST}) {
            if (order == orderName(o)) {
                dialect.order = o;
                known = true;
            }
        }
        if (!known) {
            node.child("order").fail("expected \"time\" (oldest first), \"grouped\" (one point's rows after "
                                     "another's, each in time order) or \"newest-first\", found \"" + order + "\"");
        }
    }
    if (node.has("shortRows")) {
        const std::string rows = node.child("shortRows").asString();
        if (rows != "refuse" && rows != "pad") {
            node.child("shortRows").fail("expected \"refuse\" or \"pad\" (the missing cells empty), found \"" +
                                         rows + "\"");
        }
        dialect.padShortRows = rows == "pad";
    }
    if (node.has("valueSuffixes")) {
        korvanekit::JsonNode list = node.child("valueSuffixes");
        list.expectArray();
        // Unlike the zones, a list given here replaces the preset's as a whole, and an empty list
        // removes it.
        dialect.valueSuffixes.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            korvanekit::JsonNode item = list.element(i);
            const std::string suffix = item.asString();
            // A suffix that begins with a digit could take digits from the value: "5V" would cut
            // "15V" down to "1". The number test adds signed texts such as "-5", which the digit
            // test alone would let through.
            if (suffix.empty() || isTrendNumber(suffix) || suffix.find_first_of("0123456789") == 0) {
                item.fail("a unit text must not be empty or begin with a digit");
            }
            dialect.valueSuffixes.push_back(suffix);
        }
    }
}

} // namespace

// The names keep the order of points, so an index means the same point in both.
std::vector<std::string> TrendInput::pointNames() const {
    std::vector<std::string> names;
    for (const TrendPoint& point : points) {
        names.push_back(point.name());
    }
    return names;
}

// The first call records the stamp that later calls are held to, which is why a const method
// writes to the mutable firstOpened.
TrendReader TrendInput::open() const {
    const int fd = korvanekit::openRegularFile(path, "the recording");
    const korvanekit::FileStamp stamp = korvanekit::stampOf(fd);
    // An empty text means no change, which is also the result of the first open, when there is
    // nothing to compare with.
    const std::string change = firstOpened ? korvanekit::stampChange(*firstOpened, stamp) : "";
    // The Closer below does not exist yet, so this path must close the descriptor itself before it
    // throws.
    if (!change.empty()) {
        ::close(fd);
        throw korvanekit::InputError(path + ": the recording changed after it was read at load (" + change +
                                     "); replay a copy that stays as it is");
    }
    firstOpened = stamp;
    // Read through the descriptor just checked, never the name again: the file
    // checked is the file read. The reader opens its own, so this one may go.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The reader is built before closer's destructor runs, so /dev/fd/N still names the open file.
    // The reader has to open it in its constructor, as the descriptor is closed once this returns.
    return TrendReader("/dev/fd/" + std::to_string(fd), path, columns, pointNames(), start);
}

TrendInput loadTrendInput(const korvanekit::JsonNode& node, const korvanekit::LoadedConfig& config, const std::string& scenarioFile) {
    node.expectObject({"file", "preset", "layout", "columns", "start", "points", "delimiter", "decimal", "skip",
                       "header", "annotation", "unit", "timeFormat", "zone", "zones", "valueSuffixes", "order",
                       "shortRows"});
    TrendInput input;
    // Must come first: what follows uses the preset's values as defaults or overwrites them.
    if (node.has("preset")) {
        const std::string preset = node.child("preset").asString();
        if (!applyTrendPreset(preset, input.columns)) {
            node.child("preset").fail("no preset is named \"" + preset + "\"; the presets are " + trendPresetNames());
        }
    }
    korvanekit::JsonNode fileNode = node.child("file");
    std::string file = fileNode.asString();
    if (file.empty()) {
        fileNode.fail("the trend file name is empty");
    }
    // A relative name is taken from the scenario's folder: "runs/a.json" with "t.csv" gives
    // "runs/t.csv". An absolute name, or a scenario path without a slash, leaves the name as it
    // is.
    std::string::size_type slash = scenarioFile.rfind('/');
    input.path =
        file[0] == '/' || slash == std::string::npos ? file : scenarioFile.substr(0, slash + 1) + file;

    std::string layout = node.optionalString("layout", input.columns.wide ? "wide" : "long");
    if (layout != "wide" && layout != "long") {
        node.child("layout").fail("expected \"wide\" or \"long\", found \"" + layout + "\"");
    }
    input.columns.wide = layout == "wide";
    if (node.has("columns")) {
        korvanekit::JsonNode columns = node.child("columns");
        if (input.columns.wide) {
            columns.expectObject({"time", "date"});
        } else {
            columns.expectObject({"time", "date", "point", "value"});
        }
        for (const char* key : {"time", "date", "point", "value"}) {
            if (columns.has(key) && columns.child(key).asString().empty()) {
                columns.child(key).fail("a column name must not be empty");
            }
        }
        input.columns.time = columns.optionalString("time", input.columns.time);
        input.columns.point = columns.optionalString("point", input.columns.point);
        input.columns.value = columns.optionalString("value", input.columns.value);
        // Has no fallback to the earlier value, unlike the names above: "columns" without "date"
        // means that there is no date column.
        input.columns.date = columns.optionalString("date", "");
    }
    // Must run before the order check and before "start" is parsed, since both use the merged
    // dialect.
    readDialect(node, input.columns.dialect);
    // The order may come from the preset; without an "order" key the error is put on "layout"
    // instead.
    if (input.columns.dialect.order == TrendOrder::GROUPED && input.columns.wide) {
        (node.has("order") ? node.child("order") : node.child("layout"))
            .fail("a grouped file gives one point a row, each point's rows together: it needs \"layout\": \"long\"");
    }
    if (node.has("start")) {
        korvanekit::JsonNode start = node.child("start");
        // A JSON number is turned back into its text, so that numbers and strings go through the
        // same parser.
        std::string text = start.raw().is_number() ? start.raw().dump() : start.asString();
        TrendTime time;
        std::string why;
        // Gets the dialect's unit but not its time pattern or zone, so "start" is not read by
        // "timeFormat".
        if (!parseTrendTime(text, input.columns.dialect.unit, time, why)) {
            start.fail("\"" + text + "\" is not a time: " + why);
        }
        input.start = time;
    }
    korvanekit::JsonNode points = node.child("points");
    points.expectObject();
    if (points.keys().empty()) {
        points.fail("map at least one point to a variable");
    }
    for (const std::string& name : points.keys()) {
        if (name.empty()) {
            points.fail("a point's name must not be empty");
        }
        std::string statusColumn;
        input.points.push_back(readPoint(name, points.child(name), config, statusColumn));
        // Pushed in the same pass as the point, even when empty, to keep one entry for each point
        // in the same order.
        input.columns.statusColumns.push_back(statusColumn);
    }
    return input;
}

} // namespace korvanesim
