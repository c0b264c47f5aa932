#ifndef KORVANE_TESTS_GATEWAY_TEST_CLIENT_H
#define KORVANE_TESTS_GATEWAY_TEST_CLIENT_H

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace gwtest {

// A plain MQTT client for the tests: it sees every message under what it
// subscribed to and publishes at QoS 1 unless told, waiting for the broker's ack.
class TestClient {
public:
    TestClient(int port, const std::string& user, const std::string& password,
               const std::string& subscription);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Returns once the broker acknowledged it (an ACL may still have dropped it);
    // at QoS 0, once it was written to the socket.
    void publish(const std::string& topic, const std::string& payload, bool retain = false, int qos = 1);
    // Waits at most timeoutS for a message on topic that satisfies accept,
    // counting those seen before from the from-th on; returns its payload, or
    // "<timeout>". accept runs under the client's lock.
    std::string waitFor(const std::string& topic, const std::function<bool(const std::string&)>& accept,
                        int timeoutS = 10, std::size_t from = 0);
    std::string waitForPayload(const std::string& topic, const std::string& payload, int timeoutS = 10);
    std::vector<std::string> seen(const std::string& topic);
    // Every topic a message was seen on, in order.
    std::vector<std::string> topics();
    // Every message seen, topic and payload, in the order they came.
    std::vector<std::pair<std::string, std::string>> received();

private:
    static void onMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);
    static void onPublish(struct mosquitto*, void* self, int mid);
    static void onSubscribe(struct mosquitto*, void* self, int, int, const int*);

    struct mosquitto* client = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::vector<std::string>> messages;
    std::vector<std::pair<std::string, std::string>> inOrder;
    std::vector<int> acked;
    bool subscribed = false;
};

} // namespace gwtest

#endif
