// Raising the mixing thread: directly where the user's limits allow it,
// else through rtkit on the system bus.
//
// Each request opens a private bus connection of its own and closes it
// again, so nothing of libdbus outlives the request and no other part of the
// program shares its connection.
#include "audio/mixing_priority.h"

#include <dbus/dbus.h>

#include <sched.h>
#include <sys/resource.h>

#include <cstdint>

namespace audio {

namespace {

// Low among real-time priorities: above all ordinary work, below the sound
// server's own threads and anything a desktop runs for input.
constexpr int kRealTimePriority = 5;
// What a desktop gives its sound server when real-time is not granted.
constexpr int kNiceLevel = -11;
// rtkit serves only processes whose real-time threads cannot spin for ever:
// their RLIMIT_RTTIME must be at most this (its default ceiling). A real-time
// thread that runs this long without blocking is killed, which a mixing
// thread that waits on the server between requests never comes near.
constexpr rlim_t kRealTimeCpuLimitUsec = 200'000;
// A broker that is being started by the bus answers within tens of
// milliseconds; one that does not answer in this time is not waited for.
constexpr int kBusTimeoutMs = 1000;

// One method call to rtkit, true when it answered without an error.
bool call_rtkit(const char* method, dbus_uint64_t tid, int type, const void* value) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);

    bool granted = false;
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                     "org.freedesktop.RealtimeKit1", method);
    if (call && dbus_message_append_args(call, DBUS_TYPE_UINT64, &tid, type, value, DBUS_TYPE_INVALID)) {
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kBusTimeoutMs, &error);
        if (reply) {
            granted = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
            dbus_message_unref(reply);
        }
        dbus_error_free(&error);
    }
    if (call) dbus_message_unref(call);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return granted;
}

// rtkit's condition for real-time: limit this process's real-time CPU time.
// The limit only lowers, and applies to real-time threads alone.
bool limit_real_time_cpu() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kRealTimeCpuLimitUsec) return true;
    limit.rlim_cur = limit.rlim_max = kRealTimeCpuLimitUsec;
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

}  // namespace

bool raise_self_for_mixing() {
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    // Reset on fork: a program started later inherits nothing of it.
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

void request_raise_for_mixing(pid_t tid) {
    const dbus_uint32_t priority = kRealTimePriority;
    if (limit_real_time_cpu() && call_rtkit("MakeThreadRealtime", tid, DBUS_TYPE_UINT32, &priority)) return;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNiceLevel) == 0) return;
    const dbus_int32_t nice_level = kNiceLevel;
    call_rtkit("MakeThreadHighPriority", tid, DBUS_TYPE_INT32, &nice_level);
}

}  // namespace audio
