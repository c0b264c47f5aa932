#ifndef BENCH_SAME_INTERFACE_BASELINE_H
#define BENCH_SAME_INTERFACE_BASELINE_H

#include <string>

#include "zobase/src/Variable.h"
#include "zobase/src/zologic/IZoManager.h"

namespace bench {

// The mapper's cycle written by hand against the host interface every logic
// must use: the store's lock and unlock, ten reads of the cached values and two
// Variant writes through setValue, with the mapper's arithmetic and branches.
// It skips everything the library adds (the unlock guard, the copy lists, the
// clock's call chain, the alternative compare of set), so it is the least a
// mapper cycle can cost on a given host.
//
// Reads::Cached reads each value as it is, which a logic cannot do safely;
// Reads::Checked makes the library's two checks per read, the description
// readable and the value an int, and refuses anything else with a
// std::runtime_error instead of converting it (the store stays locked: the
// unlock guard is one of the things skipped).
enum class Reads { Cached, Checked };

template <Reads reads> class HandCycle {
public:
    // Binds "<prefix><key>" of the mapper's ten keys from the manager's store.
    HandCycle(zobase::IZoManager& manager, const std::string& prefix, int smoothDelta = 5,
              long long smoothPeriodMs = 5000);
    void cycle();

private:
    zobase::IZoManager& manager;
    zobase::Variable* outputValue;
    zobase::Variable* outputError;
    zobase::Variable* calibration;
    zobase::Variable* manualValue;
    zobase::Variable* manualError;
    zobase::Variable* valueMode;
    zobase::Variable* errorMode;
    zobase::Variable* smoothing;
    zobase::Variable* inputValue;
    zobase::Variable* inputError;
    int smoothDelta;
    long long smoothPeriodMs;
    long long stepStartMs;
    bool firstSmoothStep = true;
    bool errorChanged = false;
};

typedef HandCycle<Reads::Cached> HandMapper;
typedef HandCycle<Reads::Checked> CheckedHandMapper;

} // namespace bench

#endif
