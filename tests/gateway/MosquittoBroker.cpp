/*
 * Sets up and controls a private mosquitto process for tests. The constructor picks two ports,
 * writes the password, ACL, certificate and configuration files in that order, and then calls
 * start(), which forks the broker and waits until both ports accept connections. The process id is
 * the state the control methods share: a positive value is a child still to be reaped, and -1
 * means there is none. After kill() the same files and ports serve another start().
 */
#include "MosquittoBroker.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gwtest {

namespace {

// Tests only that a TCP connection is accepted, without any MQTT or TLS exchange, so it works for
// the plain and the TLS port alike.
bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// The port in the address stays 0, which makes the kernel choose a free one; getsockname then
// reads the choice. The socket is closed before returning, so the port is not reserved and should
// be used soon.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string("no free port: ") + std::strerror(errno));
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

void runShell(const std::string& command) {
    // The command's output is discarded, so the exit status alone decides and the exception
    // carries the command text.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

MosquittoBroker::MosquittoBroker(const std::string& directory, std::vector<BrokerUser> users)
    : dir(directory), plainPort(freeLoopbackPort()), securePort(freeLoopbackPort()) {
    std::string passwords = dir + "/passwd";
    std::ofstream acl(dir + "/acl");
    bool first = true;
    for (const BrokerUser& user : users) {
        // -c creates the password file and would overwrite an existing one, so only the first user
        // gets it. Name and password enter the shell line as they are and have to be single plain
        // words.
        runShell("mosquitto_passwd " + std::string(first ? "-c " : "") + "-b " + passwords + " " + user.name +
                 " " + user.password);
        first = false;
        // A "user" line applies to the topic lines after it, so each user's rules have to follow
        // directly.
        acl << "user " << user.name << "\n";
        for (const std::string& line : user.aclLines) {
            acl << line << "\n";
        }
    }
    acl.close();
    writeCertificates();
    std::ofstream config(dir + "/mosquitto.conf");
    // As root mosquitto would drop to its own user, who cannot read this directory.
    if (::geteuid() == 0) {
        config << "user root\n";
    }
    // Order matters here: the certificate lines belong to the listener above them, which leaves
    // the first port plain. With per_listener_settings off, passwords and ACL cover both. Without
    // persistence, a restarted broker has no retained messages or sessions.
    config << "per_listener_settings false\n"
           << "allow_anonymous false\n"
           << "password_file " << passwords << "\n"
           << "acl_file " << dir << "/acl\n"
           << "persistence false\n"
           << "log_dest file " << dir << "/mosquitto.log\n"
           << "listener " << plainPort << " 127.0.0.1\n"
           << "listener " << securePort << " 127.0.0.1\n"
           << "cafile " << caFile() << "\n"
           << "certfile " << dir << "/server.crt\n"
           << "keyfile " << dir << "/server.key\n";
    // Closing flushes the file before the broker reads it.
    config.close();
    start();
}

void MosquittoBroker::writeCertificates() {
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    for (const char* ca : {"ca", "other-ca"}) {
        runShell("openssl req -x509 " + key + " -keyout " + dir + "/" + ca + ".key -out " + dir + "/" + ca +
                 ".crt -days 2 -subj /CN=" + ca);
    }
    std::ofstream(dir + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    runShell("openssl req " + key + " -keyout " + dir + "/server.key -out " + dir +
             "/server.csr -subj /CN=localhost");
    // The names are given again at signing, because this openssl command does not take extensions
    // from the request by default.
    runShell("openssl x509 -req -in " + dir + "/server.csr -CA " + dir + "/ca.crt -CAkey " + dir +
             "/ca.key -CAcreateserial -out " + dir + "/server.crt -days 2 -extfile " + dir + "/san.ext");
}

void MosquittoBroker::start() {
    pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("mosquitto", "mosquitto", "-c", (dir + "/mosquitto.conf").c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Bounded: a broker that is not up within ten seconds fails the test.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (accepts(plainPort) && accepts(securePort)) {
            return;
        }
        int status = 0;
        // Notices a broker that has already exited, for instance over its configuration, without
        // using up the ten seconds. It is reaped here, so pid is cleared to keep later calls from
        // signalling it.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            throw std::runtime_error("mosquitto ended at start; see " + dir + "/mosquitto.log");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("mosquitto did not listen within 10 s");
}

void MosquittoBroker::kill() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Cleared after the wait, when the ports are free for start() and the destructor has
        // nothing left to end.
        pid = -1;
    }
}

void MosquittoBroker::pause() {
    if (pid > 0) {
        ::kill(pid, SIGSTOP);
    }
}

void MosquittoBroker::resume() {
    if (pid > 0) {
        ::kill(pid, SIGCONT);
    }
}

MosquittoBroker::~MosquittoBroker() {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT); // a paused broker ends too
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace gwtest
