// A test's view of one output device: a sound split into buffers of the
// size the clip player uses, written all at once, and the order and time in
// which the buffers come back. For tests of the backends and the mixer.
#pragma once

#include "audio/output.h"
#include "signal_check.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace audio_test {

using namespace std::chrono_literals;

inline constexpr std::uint32_t kBufferBytes = 15360;

inline audio::PcmFormat pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return {audio::kFormatPcm, channels, rate, rate * align, align, bits};
}

// A sine in the format's own samples.
inline std::vector<std::uint8_t> tone(const audio::PcmFormat& format, double frequency, double seconds,
                                      double amplitude) {
    const auto samples =
        sound_check::tone(frequency, seconds, static_cast<int>(format.samples_per_sec), format.channels, amplitude);
    if (format.bits_per_sample == 8) return sound_check::to_unsigned8(samples);
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// The buffers of one sound, in the size the clip player uses, and the order
// and time in which they come back to returned(), the callback to give with
// this as its instance.
class Buffers {
public:
    Buffers(std::vector<std::uint8_t> bytes, std::uint32_t buffer_bytes) : bytes_(std::move(bytes)) {
        for (std::size_t at = 0; at < bytes_.size(); at += buffer_bytes) {
            const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(buffer_bytes, bytes_.size() - at));
            headers_.push_back({bytes_.data() + at, length, 0, nullptr, nullptr});
        }
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    static void returned(void* instance, audio::BufferHeader* header) {
        auto& buffers = *static_cast<Buffers*>(instance);
        std::lock_guard lock(buffers.mutex_);
        buffers.order_.push_back(static_cast<std::size_t>(header - buffers.headers_.data()));
        buffers.last_return_ = std::chrono::steady_clock::now();
        buffers.back_.notify_all();
    }

    // Waits until every buffer is back; false if that takes over 10 s.
    bool wait_all() {
        std::unique_lock lock(mutex_);
        return back_.wait_for(lock, 10s, [&] { return order_.size() >= headers_.size(); });
    }

    // The indexes of the buffers in the order they came back.
    std::vector<std::size_t> order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }
    std::vector<std::size_t> all_in_order() const {
        std::vector<std::size_t> all(headers_.size());
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    std::chrono::steady_clock::time_point last_return() const {
        std::lock_guard lock(mutex_);
        return last_return_;
    }
    const std::vector<audio::BufferHeader>& headers() const { return headers_; }

protected:
    void forget_returns() {
        std::lock_guard lock(mutex_);
        order_.clear();
    }

    std::vector<audio::BufferHeader> headers_;

private:
    std::vector<std::uint8_t> bytes_;
    mutable std::mutex mutex_;
    std::condition_variable back_;
    std::vector<std::size_t> order_;
    std::chrono::steady_clock::time_point last_return_;
};

// One open device and the buffers of one sound, all handed over at once, as
// a clip player would with a ring large enough for the whole clip.
class Voice : public Buffers {
public:
    Voice(const audio::PcmFormat& format, std::vector<std::uint8_t> bytes, std::uint32_t buffer_bytes = kBufferBytes)
        : Buffers(std::move(bytes), buffer_bytes), format_(format) {}
    ~Voice() {
        if (device_) audio::close(device_);
    }

    audio::Result open() { return audio::open(&device_, format_, &Buffers::returned, this); }

    void write_all() {
        for (auto& header : headers_) {
            ASSERT_EQ(audio::prepare(device_, &header), audio::Result::Ok);
            ASSERT_EQ(audio::write(device_, &header), audio::Result::Ok);
        }
    }

    // Writes the buffers again once all are back, as a clip that loops.
    void write_again() {
        forget_returns();
        for (auto& header : headers_) ASSERT_EQ(audio::write(device_, &header), audio::Result::Ok);
    }

    audio::Device* device() const { return device_; }
    audio::Result pause() { return audio::pause(device_); }
    audio::Result reset() { return audio::reset(device_); }
    audio::Result close() {
        const auto result = audio::close(device_);
        device_ = nullptr;
        return result;
    }

private:
    audio::PcmFormat format_;
    audio::Device* device_ = nullptr;
};

// Plays the voice's whole sound once: opens its device, writes every buffer,
// expects each back once and in order, and closes.
inline void play_whole(Voice& voice) {
    ASSERT_EQ(voice.open(), audio::Result::Ok);
    voice.write_all();
    ASSERT_TRUE(voice.wait_all());
    EXPECT_EQ(voice.order(), voice.all_in_order());
    EXPECT_EQ(voice.close(), audio::Result::Ok);
}

// Opens the voice's device, writes every buffer and resets it at once: when
// reset returns, every buffer must be flagged Done and no longer InQueue,
// and each comes back once, in order.
inline void reset_with_every_buffer_queued(Voice& voice) {
    ASSERT_EQ(voice.open(), audio::Result::Ok);
    voice.write_all();
    ASSERT_EQ(voice.reset(), audio::Result::Ok);
    for (const auto& header : voice.headers()) EXPECT_EQ(header.flags & (audio::kDone | audio::kInQueue), audio::kDone);
    ASSERT_TRUE(voice.wait_all());
    EXPECT_EQ(voice.order(), voice.all_in_order());
}

// Opens the voice's device paused and writes every buffer: none may come
// back while it stays paused, and close returns every one, in order, before
// it returns.
inline void close_paused_with_every_buffer_queued(Voice& voice) {
    ASSERT_EQ(voice.open(), audio::Result::Ok);
    ASSERT_EQ(voice.pause(), audio::Result::Ok);
    voice.write_all();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(voice.order().empty());
    EXPECT_EQ(voice.close(), audio::Result::Ok);
    EXPECT_EQ(voice.order(), voice.all_in_order());
}

}  // namespace audio_test
