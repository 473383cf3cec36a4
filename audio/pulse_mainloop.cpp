// The libpulse mainloop thread (audio/pulse_mainloop.h, with its threads
// and lock).
#include "audio/pulse_mainloop.h"

#include "audio/mixing_priority.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace audio {

namespace {

// The mainloop thread answers its first call at once, even on a loaded
// machine well within this; one that has not does not run. A wrong verdict
// costs one click its sound, and the next one tries again.
constexpr auto kStartHandshake = std::chrono::seconds(1);

}  // namespace

bool PulseMainloop::start(void (*running)(void* owner), void* owner) {
    running_ = running;
    owner_ = owner;
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return false;
    errno = 0;
    const bool started = pa_threaded_mainloop_start(mainloop_) == 0;
    if (!started) {
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        return false;
    }
    // libpulse takes pthread_create's error number for success, so a thread
    // refused by a limit on the user's threads shows only in the errno the
    // refused clone left. That mainloop holds a thread that never ran, which
    // cannot be freed: it is given up at once rather than after the
    // handshake's wait, which would stall the click that asked.
    if (errno == EAGAIN) {
        abandoned_ = true;
        return false;
    }
    {
        MainloopLock lock(mainloop_);
        pa_mainloop_api_once(api(), &PulseMainloop::on_started, this);
    }
    std::unique_lock lock(start_mutex_);
    if (started_signal_.wait_for(lock, kStartHandshake, [this] { return started_; })) return true;
    // A mainloop whose thread may be stuck cannot be stopped safely; should
    // it run after all, it finds itself abandoned (under start_mutex_) and
    // does nothing.
    abandoned_ = true;
    return false;
}

void PulseMainloop::on_started(pa_mainloop_api*, void* self) {
    auto& mainloop = *static_cast<PulseMainloop*>(self);
    {
        std::lock_guard lock(mainloop.start_mutex_);
        if (mainloop.abandoned_) return;
        mainloop.started_ = true;
    }
    mainloop.started_signal_.notify_one();
    mainloop.raise_mixing_thread();
    mainloop.running_(mainloop.owner_);
}

// On the mainloop thread, which does the mixing: raised as far as the user
// allows. What waits on the bus runs on a thread of its own, so the first
// click's connect never waits for it.
void PulseMainloop::raise_mixing_thread() {
    if (raise_self_for_mixing()) return;
    try {
        priority_request_ = std::thread([mixing_thread = gettid()] {
            // Named apart from the mainloop thread it would otherwise inherit its name from.
            pthread_setname_np(pthread_self(), "sfx-priority");
            request_raise_for_mixing(mixing_thread);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the mixing thread stays as it is.
    }
}

PulseMainloop::~PulseMainloop() {
    if (mainloop_) {
        pa_threaded_mainloop_stop(mainloop_);
        pa_threaded_mainloop_free(mainloop_);
    }
    if (priority_request_.joinable()) priority_request_.join();
}

pa_defer_event* PulseMainloop::event(pa_defer_event_cb_t callback, void* owner) const {
    pa_defer_event* event = api()->defer_new(api(), callback, owner);
    api()->defer_enable(event, 0);
    return event;
}

pa_time_event* PulseMainloop::timer(pa_usec_t after, pa_time_event_cb_t callback, void* owner) const {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, after);
    return api()->time_new(api(), &when, callback, owner);
}

void PulseMainloop::restart_timer(pa_time_event* event, pa_usec_t after) const {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, after);
    api()->time_restart(event, &when);
}

}  // namespace audio
