// Linked into a test program whose tests all run on virtual time: the clock
// is turned on before any test starts, so no logic ever sees real time.
#include "reference-host/VirtualClock.h"

namespace {

const bool virtualTimeOn = (refhost::virtualclock::enable(), true);

} // namespace
