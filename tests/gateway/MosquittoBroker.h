#ifndef KORVANE_TESTS_GATEWAY_MOSQUITTO_BROKER_H
#define KORVANE_TESTS_GATEWAY_MOSQUITTO_BROKER_H

#include <string>
#include <vector>

#include <sys/types.h>

namespace gwtest {

struct BrokerUser {
    std::string name;
    std::string password;
    std::vector<std::string> aclLines; // "topic readwrite korvane/#"
};

// A real Debian mosquitto on free loopback ports, from a configuration this
// test writes into its own directory: no anonymous clients, a password file
// made with mosquitto_passwd, an ACL, and a TLS listener whose CA and server
// certificate openssl makes (plus a second CA that signed nothing the broker
// holds). Ended by its process id.
class MosquittoBroker {
public:
    MosquittoBroker(const std::string& directory, std::vector<BrokerUser> users);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Starts (again) on the same ports; returns once both accept connections.
    void start();
    // SIGKILL, as a crash would.
    void kill();
    // SIGSTOP and SIGCONT: a broker that holds its connections but answers nothing.
    void pause();
    void resume();

    int port() const { return plainPort; }
    // The broker's process, for a benchmark that measures what it spends.
    pid_t processId() const { return pid; }
    int tlsPort() const { return securePort; }
    std::string caFile() const { return dir + "/ca.crt"; }
    std::string otherCaFile() const { return dir + "/other-ca.crt"; }

private:
    void writeCertificates();
    std::string dir;
    int plainPort = 0;
    int securePort = 0;
    pid_t pid = -1;
};

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
int freeLoopbackPort();
// Runs a shell command; throws with its text when it fails.
void runShell(const std::string& command);

} // namespace gwtest

#endif
