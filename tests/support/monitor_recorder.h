// Records what the test sink plays, from its monitor source, in this
// process: 48 kHz stereo s16, in 1 ms pieces, each stamped with the steady
// clock as it arrives, so a test can ask what was heard between two moments
// or when a sound began.
//
// The sink is $SFX_TEST_SINK ("test" when unset), or the source named when
// made; the server comes from $PULSE_SERVER, as for any client.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct pa_simple;

namespace sound_check {

class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // Records the test sink's monitor.
    MonitorRecorder() = default;
    // Records `source`, e.g. another sink's monitor ("board.monitor").
    explicit MonitorRecorder(std::string source) : source_(std::move(source)) {}
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;
    ~MonitorRecorder();

    // Connects and starts recording; throws std::runtime_error when the
    // server or the monitor cannot be reached.
    void start();
    // Ends the recording; throws std::runtime_error if reading failed on the
    // way. What was recorded stays available.
    void stop();

    // Everything recorded so far, interleaved.
    std::vector<std::int16_t> frames() const;
    // The frames recorded from t0 up to t1, interleaved.
    std::vector<std::int16_t> frames_between(Clock::time_point t0, Clock::time_point t1) const;

    // How many frames had been recorded by time `t`: the index of the frame
    // that came in at `t`.
    std::size_t frame_at(Clock::time_point t) const;
    // When frame `frame` came in.
    Clock::time_point time_at(std::size_t frame) const;

private:
    // One read from the server: the frames up to `end` came in at `arrived`.
    struct Piece {
        std::size_t end;
        Clock::time_point arrived;
    };

    void record();
    Clock::time_point time_at_locked(std::size_t frame) const;
    std::size_t frame_at_locked(Clock::time_point t) const;
    void join();

    const std::string source_;  // empty: the test sink's monitor
    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;  // guards the members below
    std::vector<std::int16_t> samples_;
    std::vector<Piece> pieces_;
    std::string error_;
};

}  // namespace sound_check
