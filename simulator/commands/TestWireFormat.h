#ifndef KORVANE_SIM_TEST_WIRE_FORMAT_H
#define KORVANE_SIM_TEST_WIRE_FORMAT_H

#include <string>

#include "simulator/commands/TestCase.h"

namespace korvanesim {

// A result crosses from the worker process as length-prefixed fields
// ("<length>:<bytes>"): seconds, expectations, compared, diverging, error, summary, the notes
// (counted), the data file, the figures (counted), then one field a failure.
std::string encode(const CaseResult& result);
// False for what a worker that died while writing left behind.
bool decode(const std::string& in, CaseResult& result);

} // namespace korvanesim

#endif
