/*
 * Defines the presentations a value's text can have and declares stream operators for their names.
 */
#ifndef ZOBASE_TEXT_PRESENTATION_H
#define ZOBASE_TEXT_PRESENTATION_H

#include <cstdint>
#include <iosfwd>

namespace zobase {
namespace helpers {

// The fixed underlying type lets an unlisted 32-bit value be held and printed.
enum TextPresentation : std::int32_t {
    TP_UNKNOWN = 0,
    TP_TEMPERATURE = 1,
    TP_DECIMAL = 2,
    TP_STRING = 3,
    TP_RAW = 4
};

} // namespace helpers
} // namespace zobase

std::ostream& operator<<(std::ostream& stream, zobase::helpers::TextPresentation value);
std::istream& operator>>(std::istream& stream, zobase::helpers::TextPresentation& value);

#endif
