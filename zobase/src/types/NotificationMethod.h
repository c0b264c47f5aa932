/*
 * Defines the notification methods an alert can carry, with stream operators that Alert uses for
 * its JSON text. NM_UNKNOWN is a default-built alert's method.
 */
#ifndef ZOBASE_TYPES_NOTIFICATION_METHOD_H
#define ZOBASE_TYPES_NOTIFICATION_METHOD_H

#include <cstdint>
#include <iosfwd>

namespace zobase {
namespace types {

enum NotificationMethod : std::int32_t { NM_EMAIL = 0, NM_SMS = 1, NM_UNKNOWN = 2 };

} // namespace types
} // namespace zobase

std::ostream& operator<<(std::ostream& stream, zobase::types::NotificationMethod value);
std::istream& operator>>(std::istream& stream, zobase::types::NotificationMethod& value);

#endif
