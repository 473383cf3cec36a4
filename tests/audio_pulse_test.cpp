// The Pulse backend against the private test server: every buffer comes back
// once and in order, what was written is what the sink plays, and reset,
// pause and close keep their promises. The mixing itself (many voices, part
// frames) is tested without a server, in audio_mixer_test.
#include "support/audio_test_voice.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using audio_test::close_paused_with_every_buffer_queued;
using audio_test::pcm;
using audio_test::reset_with_every_buffer_queued;
using audio_test::tone;
using audio_test::Voice;
using sound_check::Audio;
using sound_check::MonitorRecorder;

constexpr int kRate = MonitorRecorder::kRate;

class PulseOutput : public testing::Test {
protected:
    void SetUp() override {
        audio::use_backend(audio::Backend::System);
        ASSERT_EQ(audio::device_count(), 1u) << "no test server";
        recorder_.start();
        // The sink's render grid settles on the recorder's pieces.
        std::this_thread::sleep_for(100ms);
        start_ = MonitorRecorder::Clock::now();
    }
    void TearDown() override { recorder_.stop(); }

    // What the sink played since the test began, with a margin for the
    // sink's latency.
    std::vector<std::int16_t> heard() {
        std::this_thread::sleep_for(150ms);
        return recorder_.frames_between(start_, MonitorRecorder::Clock::now());
    }

    MonitorRecorder recorder_;
    MonitorRecorder::Clock::time_point start_;
};

TEST_F(PulseOutput, PlaysEachFormatWholeWithEveryBufferBackOnceInOrder) {
    struct Case {
        audio::PcmFormat format;
        double frequency;
    };
    const Case cases[] = {
        {pcm(44100, 2, 16), 440},  {pcm(11025, 1, 8), 500}, {pcm(22050, 1, 16), 700},
        {pcm(48000, 2, 16), 1000}, {pcm(22050, 2, 8), 880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.samples_per_sec << " Hz, " << c.format.channels << " channels, "
                                        << c.format.bits_per_sample << " bits");
        start_ = MonitorRecorder::Clock::now();
        Voice voice(c.format, tone(c.format, c.frequency, 0.5, 0.4));
        ASSERT_EQ(voice.open(), audio::Result::Ok);
        voice.write_all();
        ASSERT_TRUE(voice.wait_all());
        EXPECT_EQ(voice.order(), voice.all_in_order());
        for (const auto& header : voice.headers())
            EXPECT_EQ(header.flags & (audio::kDone | audio::kInQueue), audio::kDone);
        EXPECT_EQ(voice.close(), audio::Result::Ok);

        const auto samples = heard();
        const Audio audio{samples};
        const auto first = sound_check::onset(audio, 0.05, kRate / 100);
        const auto end = sound_check::end_of_sound(audio, 0.05, kRate / 100);
        ASSERT_TRUE(first && end) << "nothing heard";
        EXPECT_NEAR(static_cast<double>(*end - *first) / kRate, 0.5, 0.03);
        EXPECT_NEAR(sound_check::tone_amplitude(audio, kRate, c.frequency, *first + kRate / 10, kRate / 5), 0.4, 0.04);
    }
}

TEST_F(PulseOutput, ResetReturnsEveryBufferAtOnceAndTheVoicePlaysOn) {
    const auto format = pcm(44100, 2, 16);
    Voice voice(format, tone(format, 660, 1.0, 0.3));
    reset_with_every_buffer_queued(voice);
    if (HasFatalFailure()) return;

    // What the server took before the reset (one stream buffer) still plays:
    // let it end, so that only the voice playing on is measured.
    std::this_thread::sleep_for(100ms);
    start_ = MonitorRecorder::Clock::now();
    voice.write_again();
    ASSERT_TRUE(voice.wait_all());
    EXPECT_EQ(voice.order(), voice.all_in_order());
    EXPECT_EQ(voice.close(), audio::Result::Ok);
    const auto samples = heard();
    const Audio audio{samples};
    const auto first = sound_check::onset(audio, 0.05, kRate / 100);
    const auto end = sound_check::end_of_sound(audio, 0.05, kRate / 100);
    ASSERT_TRUE(first && end) << "nothing heard after the reset";
    EXPECT_NEAR(static_cast<double>(*end - *first) / kRate, 1.0, 0.03);
}

TEST_F(PulseOutput, PausedVoiceKeepsItsBuffersUntilClosed) {
    const auto format = pcm(11025, 1, 8);
    Voice voice(format, tone(format, 500, 1.0, 0.3));
    close_paused_with_every_buffer_queued(voice);

    const auto samples = heard();
    EXPECT_FALSE(sound_check::onset(Audio{samples}, 0.01, kRate / 100)) << "a paused voice sounded";
}

TEST_F(PulseOutput, RefusesAFormatTheServerCannotPlay) {
    audio::Device* device = nullptr;
    const auto callback = [](void*, audio::BufferHeader*) {};
    EXPECT_EQ(audio::open(&device, pcm(44100, 40, 16), callback, nullptr), audio::Result::BadFormat);
    EXPECT_EQ(audio::open(&device, pcm(1'000'000, 2, 16), callback, nullptr), audio::Result::BadFormat);
}

}  // namespace
