// The refill permits and the stop signal of one wave player, waited on
// together as a pair, the permits first.
//
// `mutex_` guards the permit count and the stop flag. The completion callback
// gives permits from the audio layer's thread; stop-all sets the stop signal
// from the GUI thread; only the feeder waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace player {

class FeederWait {
public:
    enum class Woken { Permit, Stop, TimedOut };

    explicit FeederWait(int permits) : permits_(permits), maximum_(permits) {}

    // Takes a permit if one is available, else returns on the stop signal,
    // else waits up to `timeout` for either.
    Woken wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return permits_ > 0 || stop_; })) return Woken::TimedOut;
        if (permits_ > 0) {
            --permits_;
            return Woken::Permit;
        }
        return Woken::Stop;
    }

    // Takes a permit if one is available, without waiting.
    bool take_permit() {
        std::lock_guard lock(mutex_);
        if (permits_ == 0) return false;
        --permits_;
        return true;
    }

    // Adds one permit; the count never exceeds its maximum.
    void give_permit() {
        {
            std::lock_guard lock(mutex_);
            if (permits_ < maximum_) ++permits_;
        }
        changed_.notify_one();
    }

    void refill() {
        {
            std::lock_guard lock(mutex_);
            permits_ = maximum_;
        }
        changed_.notify_one();
    }

    // Once set, the stop signal stays set.
    void signal_stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_;
    const int maximum_;
    bool stop_ = false;
};

}  // namespace player
