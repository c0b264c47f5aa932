#ifndef ZOBASE_WEEK_H
#define ZOBASE_WEEK_H

#include <cstdint>
#include <iosfwd>

namespace zobase {
namespace helpers {

// Days counted from Sunday as 0, then the three spans of days.
enum Week : std::int32_t {
    W_SUNDAY = 0,
    W_MONDAY = 1,
    W_TUESDAY = 2,
    W_WEDNESDAY = 3,
    W_THURSDAY = 4,
    W_FRIDAY = 5,
    W_SATURDAY = 6,
    W_WEEKDAYS = 7,
    W_WEEKEND = 8,
    W_WEEK = 9,
    W_UNKNOWN = 10
};

} // namespace helpers
} // namespace zobase

std::ostream& operator<<(std::ostream& stream, zobase::helpers::Week value);
std::istream& operator>>(std::istream& stream, zobase::helpers::Week& value);

#endif
