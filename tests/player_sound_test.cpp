// The clip player on a real sound server: what the null sink's monitor hears
// when clips are played, overlapped, looped and stopped.
#include "audio/output.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/eventually.h"
#include "support/riff_builder.h"
#include "support/player_on_server.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;
using Clock = std::chrono::steady_clock;

constexpr int kRate = MonitorRecorder::kRate;
constexpr std::size_t kWindow = kRate / 100;  // 10 ms
constexpr double kSilence = 0.003;            // about -50 dBFS

class SoundPlayer : public test::PlayerOnServer {
protected:
    // Plays a clip made of `samples` and returns when it was handed over.
    Clock::time_point play(int rate, int channels, const std::vector<std::int16_t>& samples,
                           std::optional<std::int32_t> loop = std::nullopt) {
        sets_.push_back(test::byte_set(sound_check::wav_file(rate, channels, samples)));
        const auto at = Clock::now();
        EXPECT_EQ(player::play(player::ByteSet{sets_.back()}, loop), 1);
        return at;
    }
    std::vector<std::int16_t> heard(Clock::time_point from, Clock::time_point to) {
        return recorder_.frames_between(from, to);
    }
    double tone(const std::vector<std::int16_t>& rec, double frequency) {
        Audio a{rec};
        return sound_check::tone_amplitude(a, kRate, frequency, 0, a.frames());
    }

    std::vector<std::vector<std::uint8_t>> sets_;
};

TEST_F(SoundPlayer, ClipIsHeardAsPlayedAndLeavesTheListWhenDone) {
    // Noise in the sink's own format arrives sample for sample, so the
    // recording must hold a copy of it.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 5000);
    std::vector<std::int16_t> samples(kRate / 2 * 2);
    for (auto& s : samples) s = static_cast<std::int16_t>(std::clamp(noise(random), -30000.0, 30000.0));

    const auto start = play(kRate, 2, samples);
    ASSERT_TRUE(test::eventually([&] { return host_->players_listed() == 0; }, 5s));
    std::this_thread::sleep_for(300ms);
    const auto rec = heard(start - 50ms, Clock::now());

    const auto match = sound_check::find_pattern(Audio{rec}, Audio{samples});
    EXPECT_GT(match.correlation, 0.95);
    const auto end = sound_check::end_of_sound(Audio{rec}, kSilence, kWindow);
    ASSERT_TRUE(end);
    EXPECT_NEAR(double(*end - match.offset), samples.size() / 2.0, kRate * 0.02) << "played once, whole";
}

TEST_F(SoundPlayer, OverlappingClipsAreHeardTogether) {
    // Two clips of one format share a stream; the third has its own.
    const auto a = sound_check::tone(440, 1.5, 11025, 2, 0.2);
    const auto b = sound_check::tone(1000, 1.5, 11025, 2, 0.2);
    const auto c = sound_check::tone(2500, 1.5, 22050, 1, 0.2);
    const auto start = play(11025, 2, a);
    std::this_thread::sleep_for(300ms);
    play(11025, 2, b);
    play(22050, 1, c);
    std::this_thread::sleep_for(600ms);
    const auto both = heard(start + 500ms, start + 800ms);
    EXPECT_GT(tone(both, 440), 0.1);
    EXPECT_GT(tone(both, 1000), 0.1);
    EXPECT_GT(tone(both, 2500), 0.1);
    ASSERT_TRUE(test::eventually([&] { return host_->players_listed() == 0; }, 5s));
}

TEST_F(SoundPlayer, EightBitClipPlaysInItsOwnFormat) {
    const auto samples = sound_check::tone(800, 0.8, 22050, 1, 0.3);
    const auto wav = sound_check::wav_file(22050, 1, sound_check::to_unsigned8(samples));
    sets_.push_back(test::byte_set(wav));
    const auto start = Clock::now();
    ASSERT_EQ(player::play(player::ByteSet{sets_.back()}), 1);
    std::this_thread::sleep_for(500ms);
    const auto rec = heard(start + 100ms, start + 400ms);
    EXPECT_NEAR(tone(rec, 800), 0.3, 0.05);
    EXPECT_LT(tone(rec, 1600), 0.02);
}

TEST_F(SoundPlayer, StopSilencesEverythingPromptly) {
    for (double f : {500.0, 700.0, 900.0}) play(11025, 2, sound_check::tone(f, 10, 11025, 2, 0.1));
    std::this_thread::sleep_for(500ms);
    const auto stopped = Clock::now();
    player::stop();
    ASSERT_TRUE(test::eventually([&] { return host_->players_listed() == 0; }, 2s));
    std::this_thread::sleep_for(400ms);

    EXPECT_GT(tone(heard(stopped - 300ms, stopped), 700), 0.05);
    // From a little before the stop, so the window starts in sound however
    // soon the stop cuts it off.
    constexpr std::chrono::duration<double> kLead = 100ms;
    const auto around = heard(stopped - std::chrono::duration_cast<Clock::duration>(kLead), Clock::now());
    const auto end = sound_check::end_of_sound(Audio{around}, kSilence, kWindow);
    ASSERT_TRUE(end) << "nothing at all was heard around the stop";
    EXPECT_LT(double(*end) / kRate - kLead.count(), 0.15) << "still sounding after the stop";
}

TEST_F(SoundPlayer, LoopingClipRepeatsUntilStopped) {
    // A burst and then silence inside the clip, so each pass shows even
    // where the next one follows without a gap.
    auto burst = sound_check::tone(1200, 0.2, 11025, 2, 0.2);
    burst.resize(burst.size() * 3 / 2, 0);
    const auto start = play(11025, 2, burst, 1);
    std::this_thread::sleep_for(1500ms);
    player::stop();
    ASSERT_TRUE(test::eventually([&] { return host_->players_listed() == 0; }, 2s));

    const auto rec = heard(start, start + 1400ms);
    const auto levels = sound_check::rms_per_window(Audio{rec}, kWindow);
    int passes = 0;
    bool sounding = false;
    for (double level : levels) {
        if (!sounding && level > 0.05) ++passes;
        sounding = level > 0.05 ? true : (level < kSilence ? false : sounding);
    }
    EXPECT_GE(passes, 3);
}

TEST_F(SoundPlayer, ShutdownStopWithClipsSoundingEndsEveryFeeder) {
    for (int i = 0; i < 6; ++i)
        play(i % 2 ? 11025 : 22050, 2, sound_check::tone(300 + 100 * i, 20, i % 2 ? 11025 : 22050, 2, 0.05));
    std::this_thread::sleep_for(300ms);
    const auto before = Clock::now();
    host_->shutdown_stop();
    // It waits for the feeders, not for the 20-second clips.
    EXPECT_LT(Clock::now() - before, 5s);
    EXPECT_EQ(host_->players_listed(), 0u);
}

}  // namespace
