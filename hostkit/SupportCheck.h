#ifndef KORVANE_KIT_SUPPORT_CHECK_H
#define KORVANE_KIT_SUPPORT_CHECK_H

#include <string>

#include "zobase/src/zologic/ILogicFactory.h"

namespace korvanekit {

struct LoadedConfig;

// The type name korvane-sim is made to drive.
extern const char* const EXPECTED_LOGIC_TYPE;

// Asks the factory's isSupported; on a refusal throws InputError that says
// which rule failed (type, version prefix, qualifier), each pointing at its
// header field.
void requireSupported(const zobase::zologic::ILogicFactory& factory, const LoadedConfig& config);

// The text before the last '.', or nothing when there is no '.'.
bool versionPrefix(const std::string& version, std::string& prefix);

} // namespace korvanekit

#endif
