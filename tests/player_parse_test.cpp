// The WAV parse and the content dispatch over crafted sounds: which sounds
// are taken, what the player would play of them, and what is refused.
#include "audio/fake_output.h"
#include "player/dispatch.h"
#include "player/host.h"
#include "player/midi_sequencer.h"
#include "player/wav_parse.h"
#include "support/riff_builder.h"
#include "support/wav_cases.h"

#include <gtest/gtest.h>

namespace {

using test::Bytes;
using test::cut;
using test::kFmt;
using test::kMono8;
using test::kSamples;
using test::kStereo16;
using test::parse_cases;
using test::ParseCase;
using test::riff;

// A case with played of 0 is one the parse must refuse. Otherwise played is the expected
// sample_length and also the number of bytes compared with kSamples, so it must not exceed the
// size of kSamples.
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
        // Both bounds are asserted before the memcmp below, so it reads played bytes only once
        // they are known to lie inside the sound. A failed assert ends the whole test, and later
        // cases do not run.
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
    // Compares the whole struct, so a change to any one field fails.
    EXPECT_EQ(std::memcmp(&parsed->format, &odd, sizeof odd), 0);
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        audio::use_backend(audio::Backend::Fake);
        audio::fake::restart();
    }
    int dispatch(const Bytes& b) {
        return player::dispatch_content(players_, midi_, b.data(), static_cast<std::uint32_t>(b.size()), 0);
    }
    // Runs while players_ still exists. The signal comes before the wait because the fake device
    // hands no buffers back by itself, so a feeder with samples queued would not finish on its
    // own.
    void TearDown() override {
        players_.list.signal_all();
        players_.list.wait_for_feeders();
    }
    player::WavePlayers players_{{}, 0, player::kFeederTimeout};
    player::MidiSequencer midi_;
};

TEST_F(Dispatch, RefusesWhatIsNotAPlayableWave) {
    // The short cases stop at header edges: 11 bytes is one less than the 12 of a RIFF header with
    // its form, and 20 leaves room for one 8-byte chunk header but no body. The MIDI header counts
    // one track and then ends.
    const struct {
        const char* name;
        Bytes sound;
    } refused[] = {
        {"empty", {}},
        {"RIFF alone", {'R', 'I', 'F', 'F'}},
        {"11 bytes of RIFF WAVE", cut(test::wav(kStereo16, kSamples), 11)},
        {"RIFF WAVE of 20 bytes is not tried as anything else", cut(test::wav(kStereo16, kSamples), 20)},
        {"MIDI header without its track", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"other bytes", Bytes(64, 0x55)},
        {"RIFF of another form", riff({{"fmt ", kFmt}, {"data", kSamples}}, -1, "AVI ")},
        {"WAVE without data", riff({{"fmt ", kFmt}})},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dispatch(c.sound), 0);
    }
    // Checked once after the loop, as totals over all the cases: a single device opened or player
    // listed by one of them fails here.
    EXPECT_EQ(audio::fake::opened_total(), 0u);
    EXPECT_EQ(players_.list.size(), 0u);
}

TEST_F(Dispatch, StartsAWavePlayerInTheSoundsOwnFormat) {
    EXPECT_EQ(dispatch(test::wav(kMono8, test::pattern(100))), 1);
    // Read without waiting, so the device must already be open when dispatch returns.
    auto devices = audio::fake::open_devices();
    ASSERT_EQ(devices.size(), 1u);
    audio::PcmFormat f = audio::fake::state(devices[0]).format;
    EXPECT_EQ(std::memcmp(&f, &kMono8, sizeof f), 0);
    EXPECT_EQ(players_.list.size(), 1u);
}

}  // namespace
