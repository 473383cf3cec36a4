/*
 * Keeps pending buffer returns in a deque sorted by due time and runs their callbacks one at a
 * time on a single thread. Posting and hurrying edit the deque under `mutex_` and signal `wake_`,
 * so the thread looks at the front again; draining waits on `idle_`, signalled after each
 * delivery. The lock is released around the callback, and `delivering_` names the device
 * meanwhile.
 */
#include "audio/notifier.h"

#include <algorithm>

namespace audio {

namespace {

// Leaves the other bits alone: prepared and queued, 0x12, becomes prepared and done, 0x03.
void flag_done(BufferHeader* header) { header->flags = (header->flags & ~kInQueue) | kDone; }

}  // namespace

Notifier::Notifier() : thread_([this] { run(); }) {}

Notifier::~Notifier() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Notifier::post(Device* device, DoneCallback callback, void* instance, BufferHeader* header,
                    Clock::time_point due) {
    {
        std::lock_guard lock(mutex_);
        // Nearly every notice is due now and goes to the back; a timed one
        // finds its place from the back.
        auto at = std::upper_bound(pending_.begin(), pending_.end(), due,
                                   [](Clock::time_point t, const Notice& n) { return t < n.due; });
        pending_.insert(at, Notice{device, callback, instance, header, due, false});
    }
    wake_.notify_one();
}

void Notifier::hurry(Device* device) {
    {
        std::lock_guard lock(mutex_);
        // Move the device's notices to the front, keeping their order, so
        // they are delivered before anything that is due later.
        auto first_other = std::stable_partition(pending_.begin(), pending_.end(),
                                                 [device](const Notice& n) { return n.device == device; });
        for (auto it = pending_.begin(); it != first_other; ++it) {
            // The same due time a default post has, so the deque stays sorted for the search in
            // post().
            it->due = Clock::time_point{};
            if (!it->flagged) flag_done(it->header);
            it->flagged = true;
        }
    }
    wake_.notify_one();
}

void Notifier::drain(Device* device) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] {
        // run() takes a notice off the list before its callback, so an empty list alone would not
        // show that the callback has finished.
        return delivering_ != device &&
               std::none_of(pending_.begin(), pending_.end(), [device](const Notice& n) { return n.device == device; });
    });
}

void Notifier::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (quit_) return;
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        if (pending_.front().due > Clock::now()) {
            // An earlier post or a hurry ends this wait too, so the loop reads the front afresh.
            wake_.wait_until(lock, pending_.front().due);
            continue;
        }
        Notice notice = pending_.front();
        pending_.pop_front();
        // Done before the lock is released, so the callback already sees the final flags.
        if (!notice.flagged) flag_done(notice.header);
        delivering_ = notice.device;
        lock.unlock();
        notice.callback(notice.instance, notice.header);
        lock.lock();
        delivering_ = nullptr;
        idle_.notify_all();
    }
}

}  // namespace audio
