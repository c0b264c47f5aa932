// A stored trace read back as a reference: its columns by name, thinned rows
// at their own times, and what a trace cannot hold.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "hostkit/InputError.h"
#include "simulator/load/ReferenceTrace.h"

namespace {

std::string readTrace(const std::string& text, const std::vector<std::string>& variables) {
    // ctest runs each test in a process of its own, all at once: the pid keeps their files apart.
    const std::string path = ::testing::TempDir() + "reference-trace-" + std::to_string(::getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    std::string out;
    try {
        korvanesim::ReferenceTrace trace(path, variables);
        long long timeMs = 0;
        std::vector<long long> values;
        while (trace.next(timeMs, values)) {
            out += std::to_string(timeMs) + ":";
            for (long long v : values) {
                out += " " + std::to_string(v);
            }
            out += "\n";
        }
    } catch (const korvanekit::InputError& error) {
        std::string message = error.what();
        out += message.substr(message.find(".csv:") + 5);
    }
    std::remove(path.c_str());
    return out;
}

TEST(ReferenceTraceTest, ReadsTheColumnsAskedForInTheirOrder) {
    const struct {
        const char* text;
        std::vector<std::string> variables;
        const char* result;
    } cases[] = {
        {"time_s,a,b\n0,1,-2\n1,3,4\n", {"b", "a"}, "0: -2 1\n1000: 4 3\n"},
        // Thinned: the first row is at 59 s, not at 0 s.
        {"time_s,a\n59,1\n119,2\n", {"a"}, "59000: 1\n119000: 2\n"},
        {"time_s,a,b\n0,1,2\n1,,5\n", {"a", "b"}, "0: 1 2\n1000: 1 5\n"},
        // A row of its time alone repeats the row before: a run's last cycle is still compared.
        {"time_s,a,b\n0,1,2\n19,,\n", {"a", "b"}, "0: 1 2\n19000: 1 2\n"},
        {"time_s,a,b\n0,1,\n", {"a", "b"}, "2:1: the trace's first row has no value for \"b\""},
        {"time_s,a\n0,1.5\n",
         {"a"},
         "2:3: \"1.5\" is not a whole number of 64 bits, as a trace holds for \"a\""},
        {"time_s,a\n0,9223372036854775808\n",
         {"a"},
         "2:3: \"9223372036854775808\" is not a whole number of 64 bits, as a trace holds for \"a\""},
        {"time_s,a\n0,1\n", {"a", "c"}, "1:1: the header has no column \"c\" (a variable compared); line 1, read as the header, is "
                                        "\"time_s,a\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readTrace(c.text, c.variables), c.result) << c.text;
    }
}

} // namespace
