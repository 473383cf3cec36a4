// The engine's mixer without a server: voices of every format summed into
// the stream's float stereo, resampled as cleanly as the resampler benchmark
// measures, part frames carried across buffers, pause, reset and the cut
// after a stop, the silence that leads to a cork, and the voices of a lost
// server keeping time.
#include "audio/mixer.h"
#include "support/audio_test_voice.h"
#include "support/signal_check.h"
#include "support/sine_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using audio_test::pcm;
using audio_test::tone;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kStreamRate = 48'000;

// One voice of the mixer and the buffers of one sound, as a clip player
// hands them over.
class MixedVoice : public audio_test::Buffers {
public:
    MixedVoice(audio::Mixer& mixer, audio::Notifier& notifier, const audio::PcmFormat& format,
               std::vector<std::uint8_t> bytes, std::uint32_t buffer_bytes)
        : Buffers(std::move(bytes), buffer_bytes), mixer_(mixer), notifier_(notifier) {
        voice_.key = {format.samples_per_sec, format.channels, format.bits_per_sample};
        voice_.callback = &Buffers::returned;
        voice_.instance = static_cast<Buffers*>(this);
        EXPECT_TRUE(mixer_.add(voice_));
    }
    ~MixedVoice() {
        mixer_.reset(voice_);
        notifier_.hurry(&voice_);
        mixer_.remove(voice_);
        notifier_.drain(&voice_);
    }

    // Queues the buffers [from, to); true when the voice is to play them.
    bool write(std::size_t from, std::size_t to) {
        bool plays = true;
        for (std::size_t i = from; i < std::min(to, headers_.size()); ++i) {
            headers_[i].flags |= audio::kPrepared | audio::kInQueue;
            plays &= mixer_.queue(voice_, &headers_[i]);
        }
        return plays;
    }
    bool write_all() { return write(0, headers_.size()); }

    // The buffers back so far, in order, once every return due now has been
    // delivered.
    std::vector<std::size_t> back() {
        notifier_.drain(&voice_);
        return order();
    }
    audio::Voice& voice() { return voice_; }

private:
    audio::Mixer& mixer_;
    audio::Notifier& notifier_;
    audio::Voice voice_;
};

class Mixer : public testing::Test {
protected:
    void SetUp() override { mixer_.start_stream(kStreamRate); }

    std::unique_ptr<MixedVoice> voice(const audio::PcmFormat& format, std::vector<std::uint8_t> bytes,
                                      std::uint32_t buffer_bytes = audio_test::kBufferBytes) {
        return std::make_unique<MixedVoice>(mixer_, notifier_, format, std::move(bytes), buffer_bytes);
    }

    // The next `frames` frames of the stream, mixed in pieces of `piece`
    // frames as the server asks for them.
    std::vector<float> mix(std::size_t frames, std::size_t piece = 240) {
        std::vector<float> out(frames * 2);
        for (std::size_t at = 0; at < frames; at += piece)
            mixer_.mix(std::span(out).subspan(2 * at, 2 * std::min(piece, frames - at)));
        return out;
    }

    audio::Notifier notifier_;
    audio::Mixer mixer_{notifier_};
};

// Float stereo as the test server's monitor would record it.
std::vector<std::int16_t> as_recorded(const std::vector<float>& stereo) {
    std::vector<std::int16_t> samples(stereo.size());
    for (std::size_t i = 0; i < stereo.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(stereo[i] * 32768.0f, -32768.0f, 32767.0f)));
    return samples;
}

std::vector<std::uint8_t> s16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

TEST_F(Mixer, SumsTheVoicesOfEveryFormatIntoTheStream) {
    constexpr float h = 0.5f, q = 0.25f;
    struct Source {
        audio::PcmFormat format;
        std::vector<std::uint8_t> frame;  // one frame, repeated
    };
    struct Case {
        const char* name;
        std::vector<Source> sources;
        float left, right;
    };
    const std::vector<std::uint8_t> s16_half = {0x00, 0x40}, s16_quarter = {0x00, 0x20};
    const std::vector<Case> cases = {
        {"one mono voice on both sides", {{pcm(kStreamRate, 1, 16), s16_half}}, h, h},
        {"two voices of one format add up",
         {{pcm(kStreamRate, 1, 16), s16_quarter}, {pcm(kStreamRate, 1, 16), s16_quarter}},
         h,
         h},
        {"a stereo 8-bit voice keeps its sides", {{pcm(kStreamRate, 2, 8), {192, 96}}}, h, -q},
        {"groups of two formats add",
         {{pcm(kStreamRate, 1, 16), s16_quarter}, {pcm(kStreamRate, 2, 8), {160, 64}}},
         h,
         -q},
        {"the groups' sum clips both ways",
         {{pcm(kStreamRate, 2, 16), {0x00, 0x40, 0x00, 0xa0}}, {pcm(kStreamRate, 2, 8), {224, 16}}},
         1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<MixedVoice>> voices;
        for (const Source& source : c.sources) {
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < 480; ++i) bytes.insert(bytes.end(), source.frame.begin(), source.frame.end());
            voices.push_back(voice(source.format, bytes));
            EXPECT_TRUE(voices.back()->write_all());
        }
        const auto out = mix(480);
        for (std::size_t frame = 0; frame < 480; ++frame) {
            ASSERT_FLOAT_EQ(out[2 * frame], c.left) << "frame " << frame;
            ASSERT_FLOAT_EQ(out[2 * frame + 1], c.right) << "frame " << frame;
        }
        for (auto& v : voices) EXPECT_EQ(v->back(), v->all_in_order());
    }
}

// Each voice its own pitch, so each one can be told in the sum.
TEST_F(Mixer, MixesFortyVoicesOfOneFormat) {
    const auto format = pcm(22050, 1, 16);
    std::vector<std::unique_ptr<MixedVoice>> voices;
    for (int i = 0; i < 40; ++i) {
        voices.push_back(voice(format, tone(format, 300 + 50 * i, 1.0, 0.02)));
        voices.back()->write_all();
    }
    const auto heard = as_recorded(mix(kStreamRate + kStreamRate / 10));
    const sound_check::Audio audio{heard};
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(voices[i]->back(), voices[i]->all_in_order()) << "voice " << i;
        EXPECT_NEAR(sound_check::tone_amplitude(audio, kStreamRate, 300 + 50 * i, kStreamRate / 5, kStreamRate / 2),
                    0.02, 0.005)
            << "voice " << i;
    }
}

// A 16-bit tone through the group's resampler, as the bank's clips go, fitted
// against the ideal sine at the stream's rate.
class MixerResampling : public Mixer {
protected:
    // One second of the tone from a quarter of a second in.
    sound_check::SineFit through(std::uint32_t from, std::uint32_t to, double frequency) {
        const auto format = pcm(from, 2, 16);
        auto v = voice(format, tone(format, frequency, 1.6, 0.5));
        v->write_all();
        const auto out = mix(to * 3 / 2);
        return sound_check::fit_sine(out, static_cast<int>(to), frequency, to / 4, to);
    }
};

TEST_F(MixerResampling, TonesComeOutCleanAndTheBandStaysFlat) {
    struct Case {
        std::uint32_t from, to;
    };
    for (const Case c : {Case{11025, 48000}, Case{22050, 48000}, Case{44100, 48000}, Case{48000, 44100}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        mixer_.end_stream();
        mixer_.start_stream(c.to);
        const auto low = through(c.from, c.to, 1000);
        const auto high = through(c.from, c.to, 0.35 * c.from);
        const auto top = through(c.from, c.to, 0.45 * std::min(c.from, c.to));
        // Near the 16-bit source's own floor (92 / 99 dB), far above the
        // server's default converter (75 / 63 dB at 11025 Hz).
        EXPECT_GT(low.sinad_db, 88);
        EXPECT_GT(high.sinad_db, 88);
        EXPECT_NEAR(low.amplitude, 0.5, 0.005);
        EXPECT_NEAR(20 * std::log10(top.amplitude / low.amplitude), 0, 0.5) << "the top of the band is not flat";
    }
}

// A tone above the stream's half rate is not folded back into its band.
TEST_F(MixerResampling, ATonePastTheStreamsBandIsNotFoldedBack) {
    mixer_.end_stream();
    mixer_.start_stream(44100);
    const double tone_hz = 0.47 * 48000, alias = 44100 - tone_hz;
    const auto format = pcm(48000, 2, 16);
    auto v = voice(format, tone(format, tone_hz, 1.6, 0.5));
    v->write_all();
    const auto heard = as_recorded(mix(44100 * 3 / 2));
    const double folded = sound_check::tone_amplitude({heard}, 44100, alias, 44100 / 4, 44100);
    EXPECT_LT(20 * std::log10(folded / 0.5), -60) << "the tone folds back at " << alias << " Hz";
}

// A sweep from 100 Hz to 0.45 of an 11025 Hz source's rate keeps its level
// all the way: the window's peak against the sweep's own.
TEST_F(MixerResampling, ASweepKeepsItsLevel) {
    constexpr std::uint32_t kRate = 11025;
    constexpr double kSeconds = 2, kFrom = 100, kTo = 0.45 * kRate;
    std::vector<std::int16_t> sweep(static_cast<std::size_t>(kSeconds * kRate) * 2);
    for (std::size_t i = 0; i < sweep.size() / 2; ++i) {
        const double t = double(i) / kRate, k = std::log(kTo / kFrom) / kSeconds;
        const double phase = 2 * std::numbers::pi * kFrom * (std::exp(k * t) - 1) / k;
        sweep[2 * i] = sweep[2 * i + 1] = static_cast<std::int16_t>(std::lround(16384 * std::sin(phase)));
    }
    auto v = voice(pcm(kRate, 2, 16), s16(sweep));
    v->write_all();
    constexpr std::size_t kWindow = kStreamRate / 50, kFrames = static_cast<std::size_t>(kSeconds * kStreamRate);
    const auto out = mix(kFrames);
    double lowest = 0, highest = -100;
    // The last window holds the ringing of the sweep's abrupt end.
    for (std::size_t at = kWindow; at + 2 * kWindow <= kFrames; at += kWindow) {
        float peak = 0;
        for (std::size_t i = at; i < at + kWindow; ++i) peak = std::max(peak, std::fabs(out[2 * i]));
        const double db = 20 * std::log10(peak / 0.5);
        lowest = std::min(lowest, db), highest = std::max(highest, db);
    }
    // The server's default converter loses 7.6 dB at the top of the band.
    EXPECT_GT(lowest, -0.25);
    EXPECT_LT(highest, 0.25);
}

// One channel at a time out of seven, in buffers that end in a part frame:
// the frame goes on in the next buffer, so the tone stays on its side
// instead of hopping a channel at every buffer.
TEST_F(Mixer, PartFramesGoOnInTheNextBufferSoChannelsStayPut) {
    const auto format = pcm(48000, 7, 16);
    struct Case {
        int channel;
        bool left;  // which side the channel is mixed to
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel);
        std::vector<std::int16_t> samples(48000 / 2 * 7, 0);
        const auto mono = sound_check::tone(600, 0.5, 48000, 1, 0.8);
        for (std::size_t i = 0; i < mono.size(); ++i) samples[i * 7 + c.channel] = mono[i];
        auto whole = voice(format, s16(samples), 7 * 2 * 480);
        whole->write_all();
        const auto expected = mix(24000);
        auto parts = voice(format, s16(samples), 1001);  // 71.5 frames a buffer
        parts->write_all();
        const auto out = mix(24000);
        EXPECT_EQ(parts->back(), parts->all_in_order());
        EXPECT_EQ(out, expected) << "part frames sound otherwise than whole ones";

        const auto heard = as_recorded(out);
        std::vector<std::int16_t> sides[2];
        for (std::size_t i = 0; i + 1 < heard.size(); i += 2)
            sides[0].push_back(heard[i]), sides[1].push_back(heard[i + 1]);
        const sound_check::Audio own{c.left ? sides[0] : sides[1], 1}, other{c.left ? sides[1] : sides[0], 1};
        EXPECT_GT(sound_check::tone_amplitude(own, 48000, 600, 48000 / 20, 48000 / 4), 0.15);
        EXPECT_LT(sound_check::tone_amplitude(other, 48000, 600, 48000 / 20, 48000 / 4), 0.003);
    }
}

TEST_F(Mixer, APausedVoiceIsSilentAndKeepsItsBuffersUntilReset) {
    const auto format = pcm(11025, 1, 8);
    auto v = voice(format, tone(format, 500, 1.0, 0.3));
    EXPECT_FALSE(mixer_.pause(v->voice())) << "nothing was queued to drop";
    EXPECT_FALSE(v->write_all()) << "a paused voice asks to be played";
    EXPECT_FALSE(mixer_.has_sound());
    const auto out = mix(9600);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0; }));
    EXPECT_TRUE(v->back().empty());
    EXPECT_TRUE(mixer_.reset(v->voice()));
    EXPECT_EQ(v->back(), v->all_in_order());
}

// A voice paused mid-sound drops what it had queued; a reset mid-sound hands
// every buffer back and the voice plays on from its next buffer's start.
TEST_F(Mixer, PauseAndResetDropTheSoundAndAResetVoicePlaysOn) {
    const auto format = pcm(kStreamRate, 2, 16);
    auto paused = voice(format, tone(format, 440, 1.0, 0.3));
    EXPECT_TRUE(paused->write_all());
    mix(4800);
    EXPECT_TRUE(mixer_.pause(paused->voice()));
    EXPECT_FALSE(mixer_.has_sound());
    const auto after_pause = mix(4800);
    EXPECT_TRUE(std::all_of(after_pause.begin(), after_pause.end(), [](float x) { return x == 0; }));

    auto reset = voice(format, tone(format, 440, 1.0, 0.3), 1001);  // a part frame held at the reset
    reset->write_all();
    mix(4801);
    EXPECT_TRUE(mixer_.reset(reset->voice()));
    notifier_.hurry(&reset->voice());
    for (const auto& header : reset->headers())
        EXPECT_EQ(header.flags & (audio::kDone | audio::kInQueue), audio::kDone);
    EXPECT_EQ(reset->back(), reset->all_in_order());
    EXPECT_FALSE(mixer_.reset(reset->voice())) << "nothing was left to drop";

    auto fresh = voice(format, tone(format, 440, 1.0, 0.3));
    fresh->write_all();
    const auto expected = mix(4800);
    mixer_.reset(fresh->voice());
    reset->write_all();
    EXPECT_EQ(mix(4800), expected) << "the reset voice does not play on from its start as a fresh one";
}

// After a stop the resampler still holds the end of the stopped sound. The
// cut drops it: nothing of it comes out, and the next sound starts at once
// rather than after the filter's delay.
TEST_F(Mixer, TheCutDropsWhatTheResamplerHoldsAndTheNextSoundStartsAtOnce) {
    const auto format = pcm(11025, 1, 16);
    const auto loud = tone(format, 1000, 0.5, 0.5);
    auto first_sound = [&](const std::vector<float>& out) {
        return std::find_if(out.begin(), out.end(), [](float x) { return std::fabs(x) > 0.01f; }) - out.begin();
    };
    // Without the cut the old sound's tail comes out after the stop.
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "with the cut" : "without the cut");
        auto stopped = voice(format, loud);
        stopped->write_all();
        mix(4800);
        EXPECT_TRUE(mixer_.reset(stopped->voice()));
        if (cut) mixer_.cut();
        const auto after = mix(480, 480);
        EXPECT_EQ(std::all_of(after.begin(), after.end(), [](float x) { return x == 0; }), cut);
        mix(9600);  // quiet for long enough to let any tail out
    }
    auto next = voice(format, loud);
    next->write_all();
    EXPECT_LT(first_sound(mix(480, 480)) / 2, 8) << "the next sound waits out the filter's delay";
}

// The stream corks after kSilenceBeforeCork of silence: counted from the
// last frame of sound, a paused voice counting as silence.
TEST_F(Mixer, SilenceIsCountedFromTheLastSoundUntilTheCork) {
    const std::size_t chunk = mixer_.chunk_frames();
    const std::size_t cork_after = audio::Mixer::kSilenceBeforeCorkMicroseconds * kStreamRate / 1'000'000;
    EXPECT_EQ(chunk, audio::Mixer::kChunkMicroseconds * kStreamRate / 1'000'000);
    const auto format = pcm(kStreamRate, 1, 16);
    auto v = voice(format, tone(format, 440, 0.1, 0.3));
    v->write_all();
    mixer_.restart_silence();
    mix(4800, chunk);
    EXPECT_FALSE(mixer_.quiet_for_a_chunk()) << "the sound's last chunk counted as silence";
    mix(chunk - 1, chunk);
    EXPECT_FALSE(mixer_.quiet_for_a_chunk());
    mix(1, chunk);
    EXPECT_TRUE(mixer_.quiet_for_a_chunk());
    mix(cork_after - chunk - 1, chunk);
    EXPECT_FALSE(mixer_.quiet_long_enough_to_cork());

    auto paused = voice(format, tone(format, 440, 0.1, 0.3));
    paused->write_all();
    mixer_.pause(paused->voice());
    mix(1, chunk);
    EXPECT_TRUE(mixer_.quiet_long_enough_to_cork()) << "a paused voice's sound counted";
    mixer_.restart_silence();
    EXPECT_FALSE(mixer_.quiet_for_a_chunk());
}

// A voice opened before the stream waits for it, and a stream at another
// rate takes the groups made for the one before.
TEST_F(Mixer, VoicesWaitForTheStreamAndFollowItsRate) {
    mixer_.end_stream();
    const auto format = pcm(44100, 2, 16);
    auto v = voice(format, tone(format, 1000, 1.0, 0.5));
    v->write_all();
    EXPECT_TRUE(mixer_.has_sound());
    EXPECT_TRUE(v->back().empty());
    for (std::uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(testing::Message() << "stream at " << rate << " Hz");
        mixer_.start_stream(rate);
        const auto heard = as_recorded(mix(rate / 4));
        EXPECT_NEAR(sound_check::tone_amplitude({heard}, static_cast<int>(rate), 1000, rate / 20, rate / 5), 0.5, 0.01);
        mixer_.end_stream();
    }
}

// Voices of a lost server keep time: each buffer comes back when it would
// have finished playing, never before, and a buffer written later follows.
TEST_F(Mixer, ZombiesHandTheirBuffersBackOnTime) {
    const auto format = pcm(22050, 1, 16);
    auto v = voice(format, tone(format, 440, 0.4, 0.3), 2205 * 2);  // 100 ms a buffer
    v->write(0, 2);
    mix(2400);  // a part of the first buffer is in the server's hands
    const auto lost = Clock::now();
    mixer_.zombify_all();
    EXPECT_TRUE(v->voice().zombie());
    EXPECT_FALSE(mixer_.has_sound());
    EXPECT_FALSE(v->write(2, 4)) << "a zombie asks to be played";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (v->back().size() < 4 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(v->back(), v->all_in_order());
    EXPECT_GE(v->last_return() - lost, std::chrono::milliseconds(300)) << "the buffers came back before their time";
}

TEST(MixerFormats, TakesWhatItCanMix) {
    EXPECT_TRUE(audio::Mixer::takes(pcm(11025, 1, 8)));
    EXPECT_TRUE(audio::Mixer::takes(pcm(48000, audio::kMaxChannels, 16)));
    EXPECT_FALSE(audio::Mixer::takes(pcm(48000, audio::kMaxChannels + 1, 16)));
    EXPECT_FALSE(audio::Mixer::takes(pcm(48000, 2, 24)));
}

}  // namespace
