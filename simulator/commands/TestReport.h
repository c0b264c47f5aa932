#ifndef KORVANE_SIM_TEST_REPORT_H
#define KORVANE_SIM_TEST_REPORT_H

#include <string>

#include "simulator/commands/TestCase.h"
#include "simulator/report/JunitReport.h"

namespace korvanesim {

// "PASS  <path> (...)", "FAIL  ..." with a line a failure, or "ERROR ...".
std::string resultLine(const CaseResult& result);
// The result as a JUnit test case: its folder the class, its file's stem the name.
JunitTestCase junitCase(const CaseResult& result);

} // namespace korvanesim

#endif
