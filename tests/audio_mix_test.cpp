// The engine's mixing arithmetic: voices summed, then clipped into the
// output format.
#include "audio/mix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using audio::mix::SampleType;

namespace {

// Samples as the format stores them: U8 raw bytes, S16LE signed values.
std::vector<std::uint8_t> encode(const std::vector<int>& samples, SampleType type) {
    std::vector<std::uint8_t> bytes;
    for (int s : samples) {
        if (type == SampleType::U8) {
            bytes.push_back(static_cast<std::uint8_t>(s));
        } else {
            // The conversion wraps modulo 65536, so a negative sample becomes its two's complement
            // bits: -2 gives 0xfffe, stored as fe then ff.
            auto bits = static_cast<std::uint16_t>(s);
            bytes.push_back(static_cast<std::uint8_t>(bits & 0xff));
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
        }
    }
    return bytes;
}

// Voices of one format summed and spread to stereo, as the stream gets them.
std::vector<float> mix(const std::vector<std::vector<int>>& voices, SampleType type, unsigned channels,
                       std::size_t frames) {
    std::vector<std::int32_t> accumulator(frames * channels, 0);
    for (const auto& voice : voices) audio::mix::accumulate(accumulator, encode(voice, type), type);
    std::vector<float> out(frames * 2);
    audio::mix::to_stereo(accumulator, type, audio::mix::stereo_weights(channels), out);
    return out;
}

struct Case {
    const char* name;
    SampleType type;
    unsigned channels;
    std::vector<std::vector<int>> voices;
    std::vector<float> expected;  // stereo
};

TEST(Mix, SumsVoicesSpreadsThemToStereoAndClips) {
    constexpr float h = 0.5f, q = 0.25f;
    const std::vector<Case> cases = {
        {"s16 mono on both sides at its level", SampleType::S16LE, 1, {{16384, -8192}}, {h, h, -q, -q}},
        {"s16 stereo keeps its sides", SampleType::S16LE, 2, {{16384, -8192}}, {h, -q}},
        {"s16 voices add up", SampleType::S16LE, 1, {{8192}, {8192}}, {h, h}},
        {"s16 clips at the top", SampleType::S16LE, 1, {{30000}, {30000}}, {1, 1}},
        {"s16 clips at the bottom", SampleType::S16LE, 1, {{-30000}, {-30000}}, {-1, -1}},
        {"s16 clips only the final sum",
         SampleType::S16LE,
         1,
         {{32767}, {32767}, {-32768}},
         {32766 / 32768.0f, 32766 / 32768.0f}},
        {"s16 no voice is silence", SampleType::S16LE, 2, {}, {0, 0}},
        {"u8 silence is 128", SampleType::U8, 1, {{128}, {128}}, {0, 0}},
        {"u8 full scale both ways", SampleType::U8, 2, {{0, 192}}, {-1, h}},
        {"u8 voices add around 128", SampleType::U8, 1, {{160}, {160}}, {h, h}},
        // Front left, front right, centre, low frequency: the centre halves
        // into both sides, the low channel is left out.
        {"s16 four channels to stereo", SampleType::S16LE, 4, {{16384, 0, 16384, 32767}}, {h, q}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = mix(c.voices, c.type, c.channels, c.expected.size() / 2);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-6) << "sample " << i;
    }
}

TEST(Mix, SevenChannelsGoToTheirSides) {
    // Front L/R, centre, low frequency, back L/R, front left of centre.
    const auto weights = audio::mix::stereo_weights(7);
    EXPECT_EQ(weights.left, (std::vector<float>{0.25f, 0, 0.25f, 0, 0.25f, 0, 0.25f}));
    EXPECT_EQ(weights.right, (std::vector<float>{0, 1 / 3.0f, 1 / 3.0f, 0, 0, 1 / 3.0f, 0}));
}

TEST(Mix, S16IsLittleEndianAndNeedsNoAlignment) {
    // One byte in, so the samples sit at odd addresses.
    const std::vector<std::uint8_t> source = {0xee, 0x34, 0x12, 0xfe, 0xff};
    std::vector<std::int32_t> accumulator(2, 0);
    audio::mix::accumulate(accumulator, std::span(source).subspan(1), SampleType::S16LE);
    EXPECT_EQ(accumulator, (std::vector<std::int32_t>{0x1234, -2}));
}

TEST(Mix, GroupsAddAndClip) {
    std::vector<float> out = {0.5f, -0.5f, 0.9f, -0.9f};
    audio::mix::add_clipped(out, std::vector<float>{0.25f, -0.25f, 0.5f, -0.5f});
    EXPECT_EQ(out, (std::vector<float>{0.75f, -0.75f, 1, -1}));
}

}  // namespace
