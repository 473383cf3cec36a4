#include "monitor_recorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace sound_check {
namespace {

// 1 ms of 48 kHz stereo s16: asking for fragments this small makes the
// server hand the monitor over every millisecond, so arrival stamps are
// fine-grained.
constexpr std::size_t kPieceBytes = 192;

// How far ahead time_at looks for a piece that arrived on time: 100 ms.
constexpr std::ptrdiff_t kBoundingPieces = 100;

std::chrono::nanoseconds frames_duration(std::int64_t frames) {
    return std::chrono::nanoseconds(frames * 1'000'000'000 / MonitorRecorder::kRate);
}

}  // namespace

MonitorRecorder::~MonitorRecorder() { join(); }

void MonitorRecorder::start() {
    if (stream_) throw std::logic_error("MonitorRecorder: already recording");
    {
        std::lock_guard lock(mutex_);
        samples_.clear();
        pieces_.clear();
        error_.clear();
    }

    const char* sink = std::getenv("SFX_TEST_SINK");
    const std::string monitor = !source_.empty() ? source_ : std::string(sink ? sink : "test") + ".monitor";
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = kPieceBytes;
    int error = 0;
    stream_ = pa_simple_new(std::getenv("PULSE_SERVER"), "sfxboard test recorder", PA_STREAM_RECORD, monitor.c_str(),
                            "monitor", &spec, nullptr, &attr, &error);
    if (!stream_) {
        throw std::runtime_error("MonitorRecorder: cannot record " + monitor + ": " + pa_strerror(error));
    }
    stopping_ = false;
    thread_ = std::thread(&MonitorRecorder::record, this);
}

void MonitorRecorder::stop() {
    join();
    std::lock_guard lock(mutex_);
    if (!error_.empty()) throw std::runtime_error("MonitorRecorder: reading failed: " + error_);
}

void MonitorRecorder::join() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
}

void MonitorRecorder::record() {
    std::vector<std::int16_t> piece(kPieceBytes / sizeof(std::int16_t));
    while (!stopping_) {
        int error = 0;
        if (pa_simple_read(stream_, piece.data(), kPieceBytes, &error) < 0) {
            std::lock_guard lock(mutex_);
            error_ = pa_strerror(error);
            return;
        }
        const Clock::time_point arrived = Clock::now();
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), piece.begin(), piece.end());
        pieces_.push_back({samples_.size() / kChannels, arrived});
    }
}

std::vector<std::int16_t> MonitorRecorder::frames() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<std::int16_t> MonitorRecorder::frames_between(Clock::time_point t0, Clock::time_point t1) const {
    std::lock_guard lock(mutex_);
    const std::size_t first = frame_at_locked(t0);
    const std::size_t last = std::max(first, frame_at_locked(t1));
    return {samples_.begin() + static_cast<std::ptrdiff_t>(first * kChannels),
            samples_.begin() + static_cast<std::ptrdiff_t>(last * kChannels)};
}

std::size_t MonitorRecorder::frame_at(Clock::time_point t) const {
    std::lock_guard lock(mutex_);
    return frame_at_locked(t);
}

MonitorRecorder::Clock::time_point MonitorRecorder::time_at(std::size_t frame) const {
    std::lock_guard lock(mutex_);
    return time_at_locked(frame);
}

// The first frame that came in after `t`; frames come in in order.
std::size_t MonitorRecorder::frame_at_locked(Clock::time_point t) const {
    if (pieces_.empty()) return 0;
    std::size_t low = 0, high = pieces_.back().end;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (time_at_locked(middle) <= t) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// A piece's stamp is when its last frame came in, but a piece read late (the
// thread was not scheduled at once) is stamped late, and pieces that queued
// up meanwhile arrive in a burst with nearly the same stamp. Every later
// piece bounds a frame's arrival as well: no later than that piece's stamp
// less the play time of the frames in between. The tightest bound over the
// next 100 ms undoes such delays; the sink's clock drift is negligible over
// that span.
MonitorRecorder::Clock::time_point MonitorRecorder::time_at_locked(std::size_t frame) const {
    if (pieces_.empty()) throw std::logic_error("MonitorRecorder: nothing recorded yet");
    auto first = std::lower_bound(pieces_.begin(), pieces_.end(), frame,
                                  [](const Piece& piece, std::size_t f) { return piece.end < f; });
    if (first == pieces_.end()) --first;  // past the end: extrapolate from the last piece
    const auto last = first + std::min(kBoundingPieces, pieces_.end() - first);

    Clock::time_point earliest = Clock::time_point::max();
    for (auto piece = first; piece != last; ++piece) {
        const auto frames_after = static_cast<std::int64_t>(piece->end) - static_cast<std::int64_t>(frame);
        earliest = std::min(earliest, piece->arrived - frames_duration(frames_after));
    }
    return earliest;
}

}  // namespace sound_check
