// The WINMM backend under Wine, against the private test server: every
// buffer comes back once and in order, and reset, pause and close keep the
// output layer's promises. What it plays is checked from the Linux side
// (winmm_heard_check.cpp), where the sink's monitor can be recorded.
#include "support/audio_test_voice.h"

#include <gtest/gtest.h>

namespace {

using audio_test::close_paused_with_every_buffer_queued;
using audio_test::pcm;
using audio_test::play_whole;
using audio_test::reset_with_every_buffer_queued;
using audio_test::tone;
using audio_test::Voice;

class WinmmOutput : public testing::Test {
protected:
    void SetUp() override {
        // The default backend of a Windows build.
        ASSERT_EQ(audio::device_count(), 1u) << "Wine found no output device: is $PULSE_SERVER the test server?";
    }
};

TEST_F(WinmmOutput, EveryBufferComesBackOnceInOrder) {
    const audio::PcmFormat formats[] = {pcm(44100, 2, 16), pcm(22050, 1, 16), pcm(11025, 1, 8), pcm(48000, 2, 16)};
    for (const auto& format : formats) {
        SCOPED_TRACE(testing::Message() << format.samples_per_sec << " Hz, " << format.channels << " channels, "
                                        << format.bits_per_sample << " bits");
        Voice voice(format, tone(format, 440, 0.3, 0.3));
        play_whole(voice);
    }
}

TEST_F(WinmmOutput, ResetFlagsEveryBufferDoneBeforeItReturnsAndTheVoicePlaysOn) {
    const auto format = pcm(44100, 2, 16);
    Voice voice(format, tone(format, 660, 1.0, 0.3));
    reset_with_every_buffer_queued(voice);
    if (HasFatalFailure()) return;

    voice.write_again();
    ASSERT_TRUE(voice.wait_all());
    EXPECT_EQ(voice.order(), voice.all_in_order());
    EXPECT_EQ(voice.close(), audio::Result::Ok);
}

TEST_F(WinmmOutput, PausedVoiceKeepsItsBuffersUntilClosed) {
    const auto format = pcm(11025, 1, 8);
    Voice voice(format, tone(format, 500, 1.0, 0.3));
    close_paused_with_every_buffer_queued(voice);
}

TEST_F(WinmmOutput, BuffersEndingInAPartFrameComeBack) {
    // 16-bit stereo: buffers of 4 frames and 3 bytes, and one of 3 bytes
    // that holds no frame at all.
    const auto format = pcm(44100, 2, 16);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t buffer_bytes;
    } cases[] = {
        {"4 frames and 3 bytes each", tone(format, 440, 0.01, 0.3), 19},
        {"3 bytes", std::vector<std::uint8_t>(3), 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Voice voice(format, c.bytes, c.buffer_bytes);
        play_whole(voice);
    }
}

}  // namespace
