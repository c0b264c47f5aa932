#ifndef KORVANE_SIM_EVENT_VALUE_H
#define KORVANE_SIM_EVENT_VALUE_H

#include <memory>

#include <boost/variant.hpp>

#include "zobase/src/Variant.h"

namespace korvanesim {

// An event's value in a fifth of a Variant's room: the integers inline, a
// text or an alert (rare in events) behind a pointer. A million events each
// held a whole Variant.
class EventValue {
public:
    EventValue() = default;
    EventValue(const zobase::Variant& value); // implicit: an event's value is a Variant

    zobase::Variant get() const;

private:
    boost::variant<int, unsigned int, long long, unsigned long long, std::shared_ptr<const zobase::Variant>>
        held;
};

} // namespace korvanesim

#endif
