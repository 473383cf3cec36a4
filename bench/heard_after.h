// When a sound started, as the benchmarks measure it: from a trigger to the
// first 1 ms window of the sink's monitor whose level passes a threshold;
// and how much of it was heard, so a quick start never hides a clip cut
// short.
#pragma once

#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace bench {

// Milliseconds from `start` to the first frame louder than `threshold`
// heard after it, if one came within `limit`.
inline std::optional<double> heard_after(const sound_check::MonitorRecorder& recorder,
                                         sound_check::MonitorRecorder::Clock::time_point start,
                                         sound_check::MonitorRecorder::Clock::duration limit, double threshold) {
    const auto frames = recorder.frames_between(start, start + limit);
    const auto first =
        sound_check::onset(sound_check::Audio{frames}, threshold, sound_check::MonitorRecorder::kRate / 1000);
    if (!first) return std::nullopt;
    return std::chrono::duration<double, std::milli>(recorder.time_at(recorder.frame_at(start) + *first) - start)
        .count();
}

// Milliseconds heard from `start` to `end`: the 1 ms windows louder than
// `threshold`, so a gap inside a clip counts as much as a cut end.
inline double heard_ms(const sound_check::MonitorRecorder& recorder,
                       sound_check::MonitorRecorder::Clock::time_point start,
                       sound_check::MonitorRecorder::Clock::time_point end, double threshold) {
    const auto frames = recorder.frames_between(start, end);
    const std::vector<double> levels =
        sound_check::rms_per_window(sound_check::Audio{frames, 2}, sound_check::MonitorRecorder::kRate / 1000);
    return static_cast<double>(std::count_if(levels.begin(), levels.end(), [&](double l) { return l > threshold; }));
}

}  // namespace bench
