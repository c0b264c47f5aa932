/*
 * Wraps a libmosquitto client whose network thread records what arrives while the test's thread
 * publishes and waits. The static callbacks change the shared state under one mutex and signal one
 * condition variable; the waiting methods check their condition against that state again at each
 * wake. Messages are kept by topic and in order of arrival and are not removed, so a wait can also
 * be met by something that came before it.
 */
#include "TestClient.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <mosquitto.h>

namespace gwtest {

TestClient::TestClient(int port, const std::string& user, const std::string& password,
                       const std::string& subscription) {
    mosquitto_lib_init();
    // A null id lets the library make one up, which needs the clean session asked for here; this
    // comes back to the callbacks as self.
    client = mosquitto_new(nullptr, true, this);
    mosquitto_username_pw_set(client, user.c_str(), password.c_str());
    mosquitto_message_callback_set(client, onMessage);
    mosquitto_publish_callback_set(client, onPublish);
    mosquitto_subscribe_callback_set(client, onSubscribe);
    if (mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("the test client cannot connect");
    }
    // The callbacks are set before the network thread starts, so it cannot handle an event without
    // them.
    mosquitto_loop_start(client);
    if (!subscription.empty()) {
        mosquitto_subscribe(client, nullptr, subscription.c_str(), 1);
        std::unique_lock<std::mutex> lock(mutex);
        // The acknowledgement may arrive before this wait begins; subscribed stays true, so it is
        // not missed.
        if (!changed.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed; })) {
            throw std::runtime_error("the test client's subscription was not acknowledged");
        }
    }
}

TestClient::~TestClient() {
    // The disconnect lets the network thread end, and the unforced stop joins it. Only then may
    // the client be destroyed, as no callback can run any more.
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

void TestClient::onMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    TestClient& me = *static_cast<TestClient*>(self);
    std::lock_guard<std::mutex> guard(me.mutex);
    // The payload is not zero-terminated, so its length must come from payloadlen.
    me.messages[message->topic].emplace_back(static_cast<const char*>(message->payload),
                                             static_cast<std::size_t>(message->payloadlen));
    me.inOrder.emplace_back(message->topic, me.messages[message->topic].back());
    me.changed.notify_all();
}

void TestClient::onPublish(struct mosquitto*, void* self, int mid) {
    TestClient& me = *static_cast<TestClient*>(self);
    std::lock_guard<std::mutex> guard(me.mutex);
    me.acked.push_back(mid);
    me.changed.notify_all();
}

void TestClient::onSubscribe(struct mosquitto*, void* self, int, int, const int*) {
    TestClient& me = *static_cast<TestClient*>(self);
    std::lock_guard<std::mutex> guard(me.mutex);
    me.subscribed = true;
    me.changed.notify_all();
}

void TestClient::publish(const std::string& topic, const std::string& payload, bool retain, int qos) {
    int mid = 0;
    std::unique_lock<std::mutex> lock(mutex);
    if (mosquitto_publish(client, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                          retain) != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("the test client cannot publish on " + topic);
    }
    // Acknowledgements are kept by message id, so this waits for this very message and not for
    // another one's.
    if (!changed.wait_for(lock, std::chrono::seconds(10),
                          [&] { return std::find(acked.begin(), acked.end(), mid) != acked.end(); })) {
        throw std::runtime_error("the broker did not acknowledge a message on " + topic);
    }
}

std::string TestClient::waitFor(const std::string& topic,
                                const std::function<bool(const std::string&)>& accept, int timeoutS,
                                std::size_t from) {
    std::unique_lock<std::mutex> lock(mutex);
    std::string found = "<timeout>";
    // Each wake scans again from the from-th message, so the earliest accepted one wins. The
    // wait's own result is not needed: found still says "<timeout>" if nothing matched.
    changed.wait_for(lock, std::chrono::seconds(timeoutS), [&] {
        const std::vector<std::string>& all = messages[topic];
        for (std::size_t i = from; i < all.size(); ++i) {
            if (accept(all[i])) {
                found = all[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::string TestClient::waitForPayload(const std::string& topic, const std::string& payload, int timeoutS) {
    // Starts at the first message, so an equal payload seen earlier satisfies it at once. To wait
    // for a new one, call waitFor with from set to the count already seen.
    return waitFor(
        topic, [&](const std::string& p) { return p == payload; }, timeoutS);
}

std::vector<std::string> TestClient::seen(const std::string& topic) {
    // The copy is made under the lock, because the network thread may append meanwhile.
    std::lock_guard<std::mutex> guard(mutex);
    return messages[topic];
}

std::vector<std::string> TestClient::topics() {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<std::string> all;
    for (const auto& topic : messages) {
        all.push_back(topic.first);
    }
    return all;
}

std::vector<std::pair<std::string, std::string>> TestClient::received() {
    std::lock_guard<std::mutex> guard(mutex);
    return inOrder;
}

} // namespace gwtest
