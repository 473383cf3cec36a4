// Returns written buffers to their owners, on one thread of its own, so no
// callback ever runs inside a call of the output interface or under a
// backend's lock.
//
// Threads: the notifier thread runs every callback; any thread may post,
// hurry or drain. `mutex_` guards the pending list, `delivering_` and the
// flags of every header that is pending.
#pragma once

#include "audio/backend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace audio {

class Notifier {
public:
    using Clock = std::chrono::steady_clock;

    Notifier();
    ~Notifier();  // delivers nothing more; joins the thread
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Queues `header` to come back to `callback` at `due` (at once by
    // default). The header keeps its InQueue flag until it is handed back.
    // One device's posts must come in playing order with due times that do
    // not decrease.
    void post(Device* device, DoneCallback callback, void* instance, BufferHeader* header, Clock::time_point due = {});

    // Makes every pending return of `device` due now and flags its headers
    // Done at once, as a reset must.
    void hurry(Device* device);

    // Waits until no return of `device` is pending or running. Never call it
    // from a callback.
    void drain(Device* device);

private:
    struct Notice {
        Device* device;
        DoneCallback callback;
        void* instance;
        BufferHeader* header;
        Clock::time_point due;
        bool flagged;  // already flagged Done by hurry(): the owner may be using the header again
    };

    void run();

    std::mutex mutex_;
    std::condition_variable wake_;  // the notifier thread: new work or quit
    std::condition_variable idle_;  // drain(): a delivery has finished
    std::deque<Notice> pending_;    // by due time, then by post order
    Device* delivering_ = nullptr;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace audio
