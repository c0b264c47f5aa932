#ifndef KORVANE_SIM_LOAD_TREND_POINT_H
#define KORVANE_SIM_LOAD_TREND_POINT_H

#include <map>
#include <string>

#include <boost/optional.hpp>
#include <boost/utility/string_view.hpp>

#include "hostkit/ScaledWhole.h"
#include "zobase/src/Variant.h"
#include "zobase/src/VariableInfo.h"

namespace korvanesim {

// What a text cell (not a number) of a point means, as the scenario names it.
struct TextMeaning {
    bool hold = false; // changes nothing, as an empty cell
    std::string variable; // else: this variable holds value while the text lasts
    zobase::Variant value;
    boost::optional<zobase::Variant> back; // set when a number returns; else the value before
};

// The value a cell gives, or what its text means.
struct CellReading {
    enum Kind { VALUE, TEXT } kind = VALUE;
    zobase::Variant value; // VALUE: in the variable's declared type
    const TextMeaning* meaning = nullptr; // TEXT
};

// Whether a cell is written as a number ("[+-]digits[.digits][e[+-]digits]");
// any other text needs a meaning.
bool isTrendNumber(boost::string_view cell);

// One recorded point mapped to an integer variable: cell × scale + offset,
// as korvanekit::readScaled works it, within the type's range and the
// description's limits.
class TrendPoint {
public:
    TrendPoint(std::string pointName, std::string variableName, zobase::Type variableType,
               const zobase::OptionalVariantValue& min, const zobase::OptionalVariantValue& max);

    void setScale(double scaleBy, double offsetBy) { scaling = korvanekit::Scaling(scaleBy, offsetBy); }
    void setScaling(const korvanekit::Scaling& by) { scaling = by; }
    void addText(const std::string& text, TextMeaning meaning) { texts[text] = std::move(meaning); }

    const std::string& name() const { return pointName; }
    const std::string& variable() const { return variableName; }
    zobase::Type type() const { return variableType; }
    const std::map<std::string, TextMeaning>& textMeanings() const { return texts; }

    // A status cell beside the value ("{ok}", "{fault,stale}", "Alarm"): its
    // flags, braces and commas taken apart, each looked up by name.
    void addStatusFlag(const std::string& flag, TextMeaning meaning) { statusFlags[flag] = std::move(meaning); }
    const std::map<std::string, TextMeaning>& statusMeanings() const { return statusFlags; }
    // The meaning of the cell's first flag the scenario names; null when it
    // names none (the status is back to normal).
    const TextMeaning* statusMeaning(boost::string_view cell) const;

    // False with why when the cell is neither a number that fits nor a text
    // the scenario names.
    bool read(boost::string_view cell, CellReading& reading, std::string& why) const;

private:
    std::string pointName;
    std::string variableName;
    zobase::Type variableType;
    korvanekit::WholeLimits limits;
    korvanekit::Scaling scaling;
    std::map<std::string, TextMeaning> texts;
    std::map<std::string, TextMeaning> statusFlags;
};

} // namespace korvanesim

#endif
