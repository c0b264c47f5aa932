#ifndef ZOBASE_TYPES_ALERT_H
#define ZOBASE_TYPES_ALERT_H

#include <iosfwd>
#include <string>

#include "zobase/src/types/NotificationMethod.h"

namespace zobase {
namespace types {

// The value of a T_ALERT variable; its text form is one line of JSON.
class Alert {
public:
    Alert();
    Alert(NotificationMethod method, const std::string& recipient, const std::string& text,
          const std::string& uuid, unsigned int priority);
    explicit Alert(const std::string& json);

    bool operator==(const Alert& other) const;
    std::string toString() const;

    NotificationMethod notificationMethod;
    std::string recipient;
    std::string text;
    std::string uuid;
    unsigned int priority;
};

} // namespace types
} // namespace zobase

std::ostream& operator<<(std::ostream& stream, const zobase::types::Alert& alert);
std::istream& operator>>(std::istream& stream, zobase::types::Alert& alert);

#endif
