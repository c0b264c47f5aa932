#ifndef KORVANE_KIT_SCALED_WHOLE_H
#define KORVANE_KIT_SCALED_WHOLE_H

#include <string>

#include <boost/optional.hpp>
#include <boost/utility/string_view.hpp>

#include "zobase/src/Type.h"
#include "zobase/src/Variant.h"

namespace korvanekit {

class JsonNode;

// An integer as its sign and magnitude, so every 64-bit value of either
// signedness compares exactly.
struct SignedWhole {
    bool negative = false;
    unsigned long long magnitude = 0;
};

// -1, 0 or 1 as a is below, at or above b.
int compareWholes(SignedWhole a, SignedWhole b);
std::string wholeText(SignedWhole value);
// An integer value, exactly, in decimal (hexadecimal types too).
std::string wholeText(const zobase::Variant& value);
SignedWhole wholeOf(zobase::Type type, const zobase::Variant& value);

// How a host reads a number into an integer: number × scale + offset, worked
// on the decimal texts (a scale or offset is taken as the shortest decimal of
// its double, as written in the file), rounded half away from zero.
class Scaling {
public:
    Scaling() = default;
    Scaling(double scale, double offset);
    // "scale" (not 0) and "offset" of a binding or point, both finite.
    static Scaling read(const JsonNode& node);

    bool isIdentity() const { return scaleBy == 1 && offsetBy == 0; }
    double scale() const { return scaleBy; }
    double offset() const { return offsetBy; }
    const std::string& scaleText() const { return scaleDecimal; }
    const std::string& offsetText() const { return offsetDecimal; }

    // A double's shortest decimal, held as sign × digits × 10^exponent (17
    // digits at most), for the arithmetic.
    struct Digits {
        bool negative = false;
        unsigned long long digits = 0;
        int exponent = 0;
    };
    const Digits& scaleDigits() const { return scaleParts; }
    const Digits& offsetDigits() const { return offsetParts; }

private:
    double scaleBy = 1;
    double offsetBy = 0;
    std::string scaleDecimal = "1";
    std::string offsetDecimal = "0";
    Digits scaleParts{false, 1, 0};
    Digits offsetParts;
};

enum class Reading { VALUE, NOT_A_NUMBER, OUT_OF_RANGE, TOO_MANY_DIGITS };

// No reading of a meter or a payload needs more; past it the exact work grows
// with the square of the length.
constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 400;

// "[+-]digits[.digits][(e|E)[+-]digits]" times the scaling, exactly: VALUE
// when the rounded result is within 64 bits of either sign.
Reading readScaled(boost::string_view text, const Scaling& scaling, SignedWhole& value);

// The values a variable of an integer type may take: its type's range, then
// its description's min and max.
class WholeLimits {
public:
    WholeLimits(zobase::Type type, const zobase::OptionalVariantValue& min = boost::none,
                const zobase::OptionalVariantValue& max = boost::none);

    enum Fit { FITS, OUTSIDE_TYPE, BELOW_MIN, ABOVE_MAX };
    Fit fit(SignedWhole value) const;
    SignedWhole low() const { return lowest; }
    SignedWhole high() const { return highest; }
    zobase::Type type() const { return wholeType; }
    // The value in the type's own alternative; the caller has checked the fit.
    zobase::Variant variant(SignedWhole value) const;

private:
    zobase::Type wholeType;
    SignedWhole typeLow, typeHigh;
    SignedWhole lowest, highest;
    bool lowIsDeclared = false, highIsDeclared = false;
};

} // namespace korvanekit

#endif
