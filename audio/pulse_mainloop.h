// The libpulse mainloop thread, which runs the server link and does the
// mixing: started and checked with a handshake of its own (a mainloop whose
// thread does not run would answer nothing), raised above ordinary work for
// the mixing (audio/mixing_priority.h), and the events and timers the link
// runs on it.
//
// Threads: the owner starts it, locks it (MainloopLock) and destroys it; the
// mainloop thread runs every event, holding the mainloop lock. The priority
// request thread asks once, at the start, for the mainloop thread to be
// raised when it could not raise itself; it ends on its own and is joined
// last. Locks: `start_mutex_` guards only the handshake.
#pragma once

#include <pulse/pulseaudio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace audio {

class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

class PulseMainloop {
public:
    PulseMainloop() = default;
    ~PulseMainloop();  // stops the thread; every event of the owner's must be freed by then
    PulseMainloop(const PulseMainloop&) = delete;
    PulseMainloop& operator=(const PulseMainloop&) = delete;

    // Starts the thread and checks that it runs; the thread, raised, then
    // calls `running(owner)` first of all. False leaves a mainloop that is
    // not to be used, and not even to be destroyed when abandoned(): its
    // thread may yet run.
    bool start(void (*running)(void* owner), void* owner);
    bool abandoned() const { return abandoned_; }

    // Under the mainloop lock, once started.
    pa_threaded_mainloop* get() const { return mainloop_; }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop_); }
    // An event that runs `callback` in the mainloop's next turn, each time it
    // is enabled; made disabled.
    pa_defer_event* event(pa_defer_event_cb_t callback, void* owner) const;
    void enable(pa_defer_event* event) const { api()->defer_enable(event, 1); }
    // A timer `after` microseconds from now, by the monotonic clock.
    pa_time_event* timer(pa_usec_t after, pa_time_event_cb_t callback, void* owner) const;
    void restart_timer(pa_time_event* event, pa_usec_t after) const;

private:
    static void on_started(pa_mainloop_api* api, void* self);
    void raise_mixing_thread();

    pa_threaded_mainloop* mainloop_ = nullptr;
    void (*running_)(void* owner) = nullptr;
    void* owner_ = nullptr;
    std::mutex start_mutex_;
    std::condition_variable started_signal_;
    bool started_ = false;
    bool abandoned_ = false;
    // Set once by the mainloop thread when it could not raise itself.
    std::thread priority_request_;
};

}  // namespace audio
