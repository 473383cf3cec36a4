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

// Inverse of encode, so the tables can compare plain numbers. The cast to int16_t brings the sign
// back: fe ff reads as 65534 and becomes -2.
std::vector<int> decode(const std::vector<std::uint8_t>& bytes, SampleType type) {
    std::vector<int> samples;
    if (type == SampleType::U8) return {bytes.begin(), bytes.end()};
    // Testing i + 1 keeps the second byte of each pair in range; an odd last byte is dropped and
    // empty input gives no samples.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

// Runs voices through both steps under test, accumulate once per voice and then a single saturate.
// The length is passed in because a case without voices has none to take it from.
std::vector<int> mix(const std::vector<std::vector<int>>& voices, SampleType type, std::size_t samples) {
    // Sums start at 0 for both formats; for U8 that stands for the midpoint, so with no voices
    // saturate must write 128.
    std::vector<std::int32_t> accumulator(samples, 0);
    for (const auto& voice : voices) audio::mix::accumulate(accumulator, encode(voice, type), type);
    std::vector<std::uint8_t> out(samples * audio::mix::bytes_per_sample(type));
    audio::mix::saturate(accumulator, out, type);
    return decode(out, type);
}

struct Case {
    const char* name;
    SampleType type;
    std::vector<std::vector<int>> voices;
    std::vector<int> expected;
};

TEST(Mix, SumsVoicesAndClipsToTheFormat) {
    // U8 voices add as distances from 128: 200, 100 and 138 are +72, -28 and +10, sum +54, giving
    // 182. In the last case, clipping after each voice would give -1 instead of 32766.
    const std::vector<Case> cases = {
        {"s16 one voice passes unchanged", SampleType::S16LE, {{0, 1000, -1000, 32767, -32768}}, {0, 1000, -1000, 32767, -32768}},
        {"s16 several voices add up", SampleType::S16LE, {{100, -7}, {200, -8}, {-50, 5}}, {250, -10}},
        {"s16 clips at the top", SampleType::S16LE, {{30000, 32767}, {10000, 32767}}, {32767, 32767}},
        {"s16 clips at the bottom", SampleType::S16LE, {{-30000, -32768}, {-10000, -32768}}, {-32768, -32768}},
        {"s16 no voice is silence", SampleType::S16LE, {}, {0, 0}},
        {"u8 one voice passes unchanged", SampleType::U8, {{0, 100, 128, 200, 255}}, {0, 100, 128, 200, 255}},
        {"u8 silence is 128", SampleType::U8, {{128, 128}, {128, 128}}, {128, 128}},
        {"u8 no voice is silence", SampleType::U8, {}, {128, 128}},
        {"u8 voices add around 128", SampleType::U8, {{200, 100}, {100, 100}, {138, 128}}, {182, 72}},
        {"u8 clips at the top", SampleType::U8, {{255}, {200}}, {255}},
        {"u8 clips at the bottom", SampleType::U8, {{0}, {60}}, {0}},
        {"s16 clips only the final sum", SampleType::S16LE, {{32767}, {32767}, {-32768}}, {32766}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mix(c.voices, c.type, c.expected.size()), c.expected);
    }
}

TEST(Mix, S16IsLittleEndianAndNeedsNoAlignment) {
    // One byte in, so the samples sit at odd addresses.
    const std::vector<std::uint8_t> source = {0xee, 0x34, 0x12, 0xfe, 0xff};
    std::vector<std::int32_t> accumulator(2, 0);
    // Skipping 0xee leaves four bytes, two whole samples: 34 12 is 0x1234 and fe ff is -2.
    audio::mix::accumulate(accumulator, std::span(source).subspan(1), SampleType::S16LE);
    EXPECT_EQ(accumulator, (std::vector<std::int32_t>{0x1234, -2}));

    std::vector<std::uint8_t> out(4);
    audio::mix::saturate(accumulator, out, SampleType::S16LE);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x34, 0x12, 0xfe, 0xff}));
}

}  // namespace
