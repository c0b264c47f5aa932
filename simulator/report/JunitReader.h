#ifndef KORVANE_SIM_REPORT_JUNIT_READER_H
#define KORVANE_SIM_REPORT_JUNIT_READER_H

#include <string>
#include <vector>

#include "simulator/report/JunitReport.h"

namespace korvanesim {

// The test cases of a report formatJunit wrote, as they were handed to it;
// InputError naming the file and what is amiss for anything else.
std::vector<JunitTestCase> readJunit(const std::string& text, const std::string& fileName);

} // namespace korvanesim

#endif
