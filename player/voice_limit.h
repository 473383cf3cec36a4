// A bound on the voices one kind of caller keeps sounding at once (the
// session bus's requests; the board's own clicks have none). The caller
// takes a place before it asks for a voice; the voice holds the place until
// its release, and a request that starts no voice gives it back at once.
//
// Threads: places are taken on any thread (the remote control's) and given
// back on the GUI thread or by a feeder as its player is released: one
// atomic count, no lock.
#pragma once

#include <atomic>
#include <optional>

namespace player {

class VoiceLimit;

// One place of a VoiceLimit, or none (a click's): given back when it goes.
class VoicePlace {
public:
    VoicePlace() = default;
    VoicePlace(VoicePlace&& other) noexcept : limit_(other.limit_) { other.limit_ = nullptr; }
    VoicePlace& operator=(VoicePlace&& other) noexcept {
        if (this != &other) {
            give_back();
            limit_ = other.limit_;
            other.limit_ = nullptr;
        }
        return *this;
    }
    ~VoicePlace() { give_back(); }

private:
    friend class VoiceLimit;
    explicit VoicePlace(VoiceLimit* limit) : limit_(limit) {}
    inline void give_back();

    VoiceLimit* limit_ = nullptr;
};

class VoiceLimit {
public:
    explicit constexpr VoiceLimit(int places) : places_(places) {}
    VoiceLimit(const VoiceLimit&) = delete;
    VoiceLimit& operator=(const VoiceLimit&) = delete;

    // A place, or nothing when every place is held.
    std::optional<VoicePlace> take() {
        for (int held = held_.load(); held < places_;)
            if (held_.compare_exchange_weak(held, held + 1)) return VoicePlace(this);
        return std::nullopt;
    }
    int places() const { return places_; }
    int held() const { return held_.load(); }

private:
    friend class VoicePlace;
    const int places_;
    std::atomic<int> held_{0};
};

inline void VoicePlace::give_back() {
    if (limit_ != nullptr) limit_->held_.fetch_sub(1);
    limit_ = nullptr;
}

}  // namespace player
