#ifndef KORVANE_SIM_TEST_REPORT_H
#define KORVANE_SIM_TEST_REPORT_H

#include <string>

#include "simulator/commands/TestCase.h"
#include "simulator/report/JunitReport.h"

namespace korvanesim {

// "PASS  <path> (...)", "FAIL  ..." with a line a failure, or "ERROR ...".
// "1 of 4 expectations failed, 2 of 3 recorded variables diverge": the
// expectations, then the recorded variables held to a reference, if any.
std::string countsText(const CaseResult& result);
std::string resultLine(const CaseResult& result);
// The result as a JUnit test case: its folder the class, its file's stem the name.
JunitTestCase junitCase(const CaseResult& result);

} // namespace korvanesim

#endif
