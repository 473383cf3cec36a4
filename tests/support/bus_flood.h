// A flood of requests on the session bus, as a hostile or broken client
// sends them: many connections, each sending its calls without waiting for
// the answers, then taking whatever comes back; and a probe that times one
// call to the board while the flood runs. Over libdbus directly, so the
// flood costs the test little and needs no interpreter.
//
// Threads: each connection is one thread's alone; a probe runs on its
// caller's thread.
#pragma once

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

// What came back to a flood: answers by name ("" for a plain reply, else
// the error's name), and the first message of each error.
struct FloodAnswers {
    std::map<std::string, int> by_name;
    std::map<std::string, std::string> first_message;
    int unanswered = 0;  // calls nothing came back for in time

    int count(const std::string& name) const {
        const auto it = by_name.find(name);
        return it == by_name.end() ? 0 : it->second;
    }
    void add(const FloodAnswers& other) {
        for (const auto& [name, n] : other.by_name) by_name[name] += n;
        for (const auto& [name, text] : other.first_message) first_message.emplace(name, text);
        unanswered += other.unanswered;
    }
    std::string text() const {
        std::string said;
        for (const auto& [name, n] : by_name) {
            said += std::to_string(n) + " × " + (name.empty() ? "done" : name);
            const auto message = first_message.find(name);
            if (message != first_message.end()) said += " (\"" + message->second + "\")";
            said += "; ";
        }
        return said + std::to_string(unanswered) + " unanswered";
    }
};

// One method call of the board's, as the flood and the probe send it.
struct BusCall {
    std::string destination, path, interface, member;
    std::optional<dbus_int32_t> number;                          // Play's one int32
    std::optional<std::pair<std::string, std::string>> strings;  // Get's interface and name
};

namespace bus_flood_detail {

struct ConnectionCloser {
    void operator()(DBusConnection* c) const {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

inline Connection connect(const std::string& address) {
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    if (c == nullptr) {
        dbus_error_free(&error);
        return nullptr;
    }
    Connection connection(c);
    dbus_connection_set_exit_on_disconnect(c, false);
    if (!dbus_bus_register(c, &error)) {
        dbus_error_free(&error);
        return nullptr;
    }
    return connection;
}

inline DBusMessage* message_of(const BusCall& call) {
    DBusMessage* m = dbus_message_new_method_call(call.destination.c_str(), call.path.c_str(), call.interface.c_str(),
                                                  call.member.c_str());
    if (call.number) dbus_message_append_args(m, DBUS_TYPE_INT32, &*call.number, DBUS_TYPE_INVALID);
    if (call.strings) {
        const char* first = call.strings->first.c_str();
        const char* second = call.strings->second.c_str();
        dbus_message_append_args(m, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING, &second, DBUS_TYPE_INVALID);
    }
    dbus_message_set_auto_start(m, false);
    return m;
}

// Sends `calls` copies of `call` on one connection, at most `in_flight` of
// them unanswered at a time, and takes the answers until all have come or
// `limit` has passed.
inline FloodAnswers flood_one(const std::string& address, const BusCall& call, int calls, int in_flight,
                              std::chrono::seconds limit) {
    FloodAnswers answers;
    const Connection connection = connect(address);
    if (!connection) {
        answers.unanswered = calls;
        return answers;
    }
    DBusConnection* c = connection.get();
    const auto end = std::chrono::steady_clock::now() + limit;
    int sent = 0, answered = 0;
    while (answered < calls && std::chrono::steady_clock::now() < end) {
        for (; sent < calls && sent - answered < in_flight; ++sent) {
            DBusMessage* m = message_of(call);
            dbus_connection_send(c, m, nullptr);
            dbus_message_unref(m);
        }
        dbus_connection_read_write(c, 100);
        while (DBusMessage* reply = dbus_connection_pop_message(c)) {
            const int type = dbus_message_get_type(reply);
            if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
                const std::string name = type == DBUS_MESSAGE_TYPE_ERROR ? dbus_message_get_error_name(reply) : "";
                ++answers.by_name[name];
                const char* text = nullptr;
                if (type == DBUS_MESSAGE_TYPE_ERROR &&
                    dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
                    answers.first_message.emplace(name, text);
                ++answered;
            }
            dbus_message_unref(reply);
        }
    }
    answers.unanswered = calls - answered;
    return answers;
}

}  // namespace bus_flood_detail

// `connections` clients at once on the bus at `address`, each sending
// `calls` copies of `call` with at most `in_flight` unanswered: what came
// back to all of them.
inline FloodAnswers flood(const std::string& address, const BusCall& call, int connections, int calls, int in_flight,
                          std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::vector<FloodAnswers> each(static_cast<std::size_t>(connections));
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i)
        clients.emplace_back([&, i] {
            each[static_cast<std::size_t>(i)] = bus_flood_detail::flood_one(address, call, calls, in_flight, limit);
        });
    for (std::thread& client : clients) client.join();
    FloodAnswers all;
    for (const FloodAnswers& answers : each) all.add(answers);
    return all;
}

// A connection that times one call at a time: the board's answer, or none
// within the time given.
class BusProbe {
public:
    BusProbe(const std::string& address, BusCall call)
        : connection_(bus_flood_detail::connect(address)), call_(std::move(call)) {}

    bool connected() const { return connection_ != nullptr; }

    // How long the answer took; nothing when none came within `limit` (or
    // an error came).
    std::optional<std::chrono::steady_clock::duration> round_trip(std::chrono::milliseconds limit) {
        if (!connection_) return std::nullopt;
        DBusMessage* m = bus_flood_detail::message_of(call_);
        DBusError error;
        dbus_error_init(&error);
        const auto sent = std::chrono::steady_clock::now();
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(connection_.get(), m, static_cast<int>(limit.count()), &error);
        const auto took = std::chrono::steady_clock::now() - sent;
        dbus_message_unref(m);
        if (reply == nullptr) {
            dbus_error_free(&error);
            return std::nullopt;
        }
        dbus_message_unref(reply);
        return took;
    }

private:
    bus_flood_detail::Connection connection_;
    BusCall call_;
};

}  // namespace test
