/*
 * Finds a named time zone in the date library's database and maps local milliseconds to UTC with
 * the offsets in force around that time. find must succeed before toUtc is called, since toUtc
 * dereferences the stored zone.
 */
#include "simulator/load/TrendZone.h"

#include <chrono>
#include <stdexcept>

#include <date/tz.h>

namespace korvanesim {

bool TrendZone::find(const std::string& name, TrendZone& zone, std::string& why) {
    try {
        zone.zone = date::locate_zone(name);
        zone.zoneName = name;
        return true;
    } catch (const std::exception& error) {
        why = "the system's time zone data has no zone \"" + name + "\" (" + error.what() +
              "); name it as in /usr/share/zoneinfo, e.g. \"Europe/Berlin\"";
        return false;
    }
}

TrendZone::Local TrendZone::toUtc(long long localMs, long long& earlier, long long& later) const {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const auto* tz = static_cast<const date::time_zone*>(zone);
    // Rounds down also before 1970, keeping ms within 0 to 999: -1 becomes second -1 and 999 ms.
    const long long wholeSeconds = (localMs >= 0 ? localMs : localMs - 999) / 1000;
    const long long ms = localMs - wholeSeconds * 1000;
    const date::local_seconds local{seconds(wholeSeconds)};
    const date::local_info info = tz->get_info(local);
    const long long first = (wholeSeconds - info.first.offset.count()) * 1000 + ms;
    if (info.result == date::local_info::nonexistent) {
        return Local::GAP;
    }
    earlier = later = first;
    // The offset before the change is the larger, so first is the earlier instant; a gap leaves
    // both outputs unset.
    if (info.result == date::local_info::ambiguous) {
        later = (wholeSeconds - info.second.offset.count()) * 1000 + ms;
        return Local::FOLD;
    }
    return Local::UNIQUE;
}

} // namespace korvanesim
