// The WAV parse and the content dispatch over crafted sounds: which sounds
// are taken, what the player would play of them, and what is refused.
#include "audio/fake_output.h"
#include "player/dispatch.h"
#include "player/host.h"
#include "player/wav_parse.h"
#include "riff_builder.h"

#include <gtest/gtest.h>

namespace {

using test::Bytes;
using test::Chunk;
using test::riff;

const audio::PcmFormat kStereo16 = test::pcm(2, 11025, 16);
const audio::PcmFormat kMono8 = test::pcm(1, 22050, 8);
const Bytes kFmt = test::fmt_body(kStereo16);
const Bytes kSamples = test::pattern(40);

struct ParseCase {
    const char* name;
    Bytes sound;
    std::uint32_t played;  // bytes the player takes; 0: refused
    std::uint16_t channels = 2;
};

Bytes cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

std::vector<ParseCase> parse_cases() {
    return {
        {"plain", test::wav(kStereo16, kSamples), 40},
        {"data before fmt", riff({{"data", kSamples}, {"fmt ", kFmt}}), 40},
        {"odd chunk and its pad byte before data", riff({{"fmt ", kFmt}, {"LIST", {1, 2, 3}}, {"data", kSamples}}), 40},
        {"unknown chunks skipped", riff({{"junk", Bytes(10)}, {"fmt ", kFmt}, {"fact", Bytes(4)}, {"data", kSamples}}),
         40},
        {"fmt with extension bytes", riff({{"fmt ", [] { Bytes b = kFmt; b.insert(b.end(), {0, 0}); return b; }()},
                                           {"data", kSamples}}),
         40},
        {"later fmt replaces earlier", riff({{"fmt ", test::fmt_body(kMono8)}, {"fmt ", kFmt}, {"data", kSamples}}),
         40},
        {"later data replaces earlier", riff({{"data", Bytes(8, 9)}, {"data", kSamples}, {"fmt ", kFmt}}), 40},
        {"chunk ids are case-sensitive", riff({{"FMT ", kFmt}, {"data", kSamples}}), 0},
        {"data size 0", riff({{"fmt ", kFmt}, {"data", {}}}), 0},
        {"no data", riff({{"fmt ", kFmt}, {"junk", Bytes(20)}}), 0},
        {"no fmt", riff({{"junk", Bytes(16)}, {"data", kSamples}}), 0},
        {"fmt shorter than 16 bytes", riff({{"fmt ", cut(kFmt, 14)}, {"data", kSamples}}), 0},
        {"fmt cut off by the end", cut(riff({{"data", kSamples}, {"fmt ", kFmt}}), 12 + 48 + 8 + 10), 0},
        {"data claims more than is there: whole frames played",
         cut(riff({{"fmt ", kFmt}, {"data", kSamples, 4000}}), 44 + 30), 28},
        {"data claims more, not one frame there", cut(riff({{"fmt ", kFmt}, {"data", kSamples, 4000}}), 44 + 3), 0},
        {"RIFF size ends the walk before data", riff({{"fmt ", kFmt}, {"data", kSamples}}, 24), 0},
        {"RIFF size just reaches data", riff({{"fmt ", kFmt}, {"data", kSamples}}, 25), 40},
        {"RIFF size 0 still examines the first chunk", riff({{"fmt ", kFmt}, {"data", kSamples}}, 0), 0},
        {"huge chunk size does not wrap the walk", riff({{"junk", Bytes(16), 0xFFFFFFF0}, {"fmt ", kFmt}, {"data", kSamples}}),
         0},
        {"chunk header cut by the end", cut(riff({{"fmt ", kFmt}, {"junk", Bytes(8)}, {"data", kSamples}}), 12 + 24 + 16 + 6),
         0},
        {"shorter than 36 bytes", cut(test::wav(kStereo16, kSamples), 35), 0},
        {"not WAVE", riff({{"fmt ", kFmt}, {"data", kSamples}}, -1, "AVI "), 0},
        {"8-bit mono", test::wav(kMono8, test::pattern(17)), 17, 1},
    };
}

TEST(WavParse, TableOfCraftedSounds) {
    for (const ParseCase& c : parse_cases()) {
        SCOPED_TRACE(c.name);
        auto sound = player::parse_wav(c.sound.data(), static_cast<std::uint32_t>(c.sound.size()));
        if (c.played == 0) {
            EXPECT_FALSE(sound);
            continue;
        }
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->sample_length, c.played);
        EXPECT_EQ(sound->format.channels, c.channels);
        // The samples are a view into the sound itself, at the data body.
        ASSERT_GE(sound->samples, c.sound.data());
        ASSERT_LE(sound->samples + sound->sample_length, c.sound.data() + c.sound.size());
        // Every case's samples begin like kSamples (pattern() with one seed).
        EXPECT_EQ(std::memcmp(sound->samples, kSamples.data(), c.played), 0);
    }
}

TEST(WavParse, FormatFieldsGoThroughUnchecked) {
    audio::PcmFormat odd{7, 9, 12345, 1, 3, 24};
    Bytes sound = test::wav(odd, kSamples);
    auto parsed = player::parse_wav(sound.data(), static_cast<std::uint32_t>(sound.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(std::memcmp(&parsed->format, &odd, sizeof odd), 0);
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        audio::use_backend(audio::Backend::Fake);
        audio::fake::restart();
    }
    int dispatch(const Bytes& b) {
        return player::dispatch_content(list_, b.data(), static_cast<std::uint32_t>(b.size()), 0);
    }
    void TearDown() override {
        list_.signal_all();
        list_.wait_for_feeders();
    }
    player::PlayerList list_;
};

TEST_F(Dispatch, RefusesWhatIsNotAPlayableWave) {
    const struct {
        const char* name;
        Bytes sound;
    } refused[] = {
        {"empty", {}},
        {"RIFF alone", {'R', 'I', 'F', 'F'}},
        {"11 bytes of RIFF WAVE", cut(test::wav(kStereo16, kSamples), 11)},
        {"RIFF WAVE of 20 bytes is not tried as anything else", cut(test::wav(kStereo16, kSamples), 20)},
        {"Standard MIDI File", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"other bytes", Bytes(64, 0x55)},
        {"RIFF of another form", riff({{"fmt ", kFmt}, {"data", kSamples}}, -1, "AVI ")},
        {"WAVE without data", riff({{"fmt ", kFmt}})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dispatch(c.sound), 0);
    }
    EXPECT_EQ(audio::fake::opened_total(), 0u);
    EXPECT_EQ(list_.size(), 0u);
}

TEST_F(Dispatch, StartsAWavePlayerInTheSoundsOwnFormat) {
    EXPECT_EQ(dispatch(test::wav(kMono8, test::pattern(100))), 1);
    auto devices = audio::fake::open_devices();
    ASSERT_EQ(devices.size(), 1u);
    audio::PcmFormat f = audio::fake::state(devices[0]).format;
    EXPECT_EQ(std::memcmp(&f, &kMono8, sizeof f), 0);
    EXPECT_EQ(list_.size(), 1u);
}

}  // namespace
