#ifndef KORVANE_TESTS_GATEWAY_GATEWAY_PROCESS_H
#define KORVANE_TESTS_GATEWAY_GATEWAY_PROCESS_H

#include <string>
#include <vector>

#include <sys/types.h>

namespace gwtest {

// The built korvane-gateway as a child process, its standard error kept in a file.
class GatewayProcess {
public:
    GatewayProcess(const std::vector<std::string>& arguments, const std::string& errFile);
    ~GatewayProcess();
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    // SIGTERM, then waits at most ten seconds; the exit status, or -1 (killed).
    int terminate();
    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
};

struct Finished {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs korvane-gateway to its end (a check, a refusal); bounded to 30 seconds.
Finished runGateway(const std::vector<std::string>& arguments);

} // namespace gwtest

#endif
