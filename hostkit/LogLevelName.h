#ifndef KORVANE_KIT_LOG_LEVEL_NAME_H
#define KORVANE_KIT_LOG_LEVEL_NAME_H

#include "zobase/src/zologic/IZoManager.h"

namespace korvanekit {

// The word a scenario's "log" expectation and the summary use for a level.
inline const char* levelName(zobase::LogLevel level) {
    switch (level) {
    case zobase::LL_DEBUG:
        return "DEBUG";
    case zobase::LL_INFO:
        return "INFO";
    case zobase::LL_WARNING:
        return "WARNING";
    case zobase::LL_ERROR:
        return "ERROR";
    }
    return "LEVEL?";
}

} // namespace korvanekit

#endif
