#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <random>

using namespace sound_check;

namespace {

constexpr int kRate = 48000;

std::vector<std::int16_t> silence(double seconds, int channels) {
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * kRate) * channels, 0);
}

std::vector<std::int16_t> noise(std::size_t frames, int channels, std::uint32_t seed, int amplitude) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> sample(-amplitude, amplitude);
    std::vector<std::int16_t> samples(frames * channels);
    for (auto& s : samples) s = static_cast<std::int16_t>(sample(generator));
    return samples;
}

void append(std::vector<std::int16_t>& to, const std::vector<std::int16_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// 440 Hz and 1 kHz at once, each at 0.3: both show in the same window, and
// frequencies between or above show nothing.
TEST(ToneAmplitude, FindsEachOfTwoOverlappingTonesAndNothingElse) {
    const auto low = tone(440, 0.1, kRate, 2, 0.3);
    const auto high = tone(1000, 0.1, kRate, 2, 0.3);
    std::vector<std::int16_t> both(low.size());
    for (std::size_t i = 0; i < both.size(); ++i) both[i] = static_cast<std::int16_t>(low[i] + high[i]);

    const struct {
        double frequency;
        double amplitude;
    } cases[] = {{440, 0.3}, {1000, 0.3}, {700, 0.0}, {2000, 0.0}, {5000, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        // 20 ms from 30 ms in: resolution 2 * 48000 / 960 = 100 Hz.
        EXPECT_NEAR(tone_amplitude({both, 2}, kRate, c.frequency, 1440, 960), c.amplitude, 0.02);
    }
}

TEST(RmsPerWindow, GivesTheLevelOfEachWholeWindow) {
    auto samples = silence(0.01, 1);
    append(samples, tone(1000, 0.01, kRate, 1, 0.5));
    append(samples, silence(0.005, 1));  // not a whole window: left out

    const std::vector<double> levels = rms_per_window({samples, 1}, 480);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0], 0.0);
    EXPECT_NEAR(levels[1], 0.5 / std::sqrt(2.0), 0.001);
}

// 100 ms of silence with a full-scale click, 200 ms of 1 kHz, 100 ms of
// silence: the burst is found to the frame, in mono and in stereo, and the
// click is not taken for sound.
TEST(OnsetAndEnd, FindTheEdgesOfABurstAndIgnoreAClick) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        auto samples = silence(0.1, channels);
        samples[1000 * channels] = 32767;
        append(samples, tone(1000, 0.2, kRate, channels, 0.5));
        append(samples, silence(0.1, channels));
        const Audio audio{samples, channels};

        const auto first = onset(audio, 0.05, 480);
        const auto end = end_of_sound(audio, 0.05, 480);
        ASSERT_TRUE(first && end);
        // The sine starts at phase 0 and takes a frame to pass the threshold.
        EXPECT_GE(*first, 4800u);
        EXPECT_LE(*first, 4802u);
        EXPECT_GE(*end, 14398u);
        EXPECT_LE(*end, 14400u);
    }
}

TEST(OnsetAndEnd, FindNothingInSilence) {
    const auto samples = silence(0.1, 2);
    EXPECT_FALSE(onset({samples, 2}, 0.01, 480));
    EXPECT_FALSE(end_of_sound({samples, 2}, 0.01, 480));
}

// 100 ms of noise hidden at half volume in a second of quieter noise, stereo;
// looked for with the mono original.
TEST(FindPattern, FindsAKnownSequenceAtItsOffset) {
    const std::size_t offset = 12345;
    const auto pattern = noise(4800, 1, 1, 20000);
    auto recording = noise(kRate, 2, 2, 1000);
    for (std::size_t frame = 0; frame < pattern.size(); ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            auto& sample = recording[(offset + frame) * 2 + channel];
            sample = static_cast<std::int16_t>(sample + pattern[frame] / 2);
        }
    }

    const Match found = find_pattern({recording, 2}, {pattern, 1});
    EXPECT_EQ(found.offset, offset);
    EXPECT_GT(found.correlation, 0.95);

    const auto absent = noise(4800, 1, 3, 20000);
    EXPECT_LT(find_pattern({recording, 2}, {absent, 1}).correlation, 0.2);
}

TEST(WavFile, Writes16BitStereoWithA44ByteHeader) {
    const std::vector<std::int16_t> samples{1, -2, 0x1234, -32768};
    const std::vector<std::uint8_t> expected{
        'R',  'I',  'F',  'F',  0x2c, 0x00, 0x00, 0x00,                          // 36 + 8 data bytes
        'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00,  // 16
        0x01, 0x00,                                                              // integer PCM
        0x02, 0x00,                                                              // 2 channels
        0x44, 0xac, 0x00, 0x00,                                                  // 44100 Hz
        0x10, 0xb1, 0x02, 0x00,                                                  // 176400 bytes/s
        0x04, 0x00,                                                              // 4 bytes a frame
        0x10, 0x00,                                                              // 16 bits
        'd',  'a',  't',  'a',  0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0xfe, 0xff, 0x34, 0x12, 0x00, 0x80};
    EXPECT_EQ(wav_file(44100, 2, samples), expected);
}

TEST(WavFile, Writes8BitMonoPaddedToAnEvenLength) {
    const std::vector<std::int16_t> samples{-32768, 0, 32767};
    const std::vector<std::uint8_t> expected{
        'R',  'I',  'F',  'F',  0x28, 0x00, 0x00, 0x00,  // 36 + 3 data bytes + 1 pad byte
        'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00,  // integer PCM
        0x01, 0x00,                                                                          // 1 channel
        0x40, 0x1f, 0x00, 0x00,                                                              // 8000 Hz
        0x40, 0x1f, 0x00, 0x00,                                                              // 8000 bytes/s
        0x01, 0x00,                                                                          // 1 byte a frame
        0x08, 0x00,                                                                          // 8 bits
        'd',  'a',  't',  'a',  0x03, 0x00, 0x00, 0x00, 0x00, 0x80, 0xff,  // unsigned: silence is 0x80
        0x00};                                                             // pad
    EXPECT_EQ(wav_file(8000, 1, to_unsigned8(samples)), expected);
}
