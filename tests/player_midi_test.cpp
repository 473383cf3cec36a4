// The MIDI path: which files the sequencer takes, that a refused one leaves
// the playing sequence alone (on the fake output), and, on the private sound
// server, that a sequence is heard at its pitch, replaced, stopped and looped.
#include "audio/fake_output.h"
#include "audio/output.h"
#include "player/commands.h"
#include "player/host.h"
#include "player/midi_parse.h"
#include "support/eventually.h"
#include "support/midi_builder.h"
#include "support/riff_builder.h"
#include "support/player_on_fake.h"
#include "support/player_on_server.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;
using test::Bytes;
using test::chunk;
using test::midi;
using test::note_file;
using test::note_track;
using Clock = std::chrono::steady_clock;

double pitch(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

Bytes cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- Which files are taken ---------------------------------------------------

struct FileCase {
    const char* name;
    Bytes bytes;
};

const Bytes kTrack = note_track(69, 0.5, 0.1);

std::vector<FileCase> malformed() {
    const Bytes good = midi(1, kTrack);
    return {
        {"MThd and one byte", {'M', 'T', 'h', 'd', 0}},
        {"header cut short", cut(good, 12)},
        {"header length 5", midi(1, kTrack, 5)},
        {"header length 7", midi(1, kTrack, 7)},
        {"no tracks", midi(0, kTrack)},
        {"header alone", midi(1, {})},
        {"fewer tracks than counted", midi(2, kTrack)},
        {"first chunk not MTrk", midi(1, chunk("MTrx", Bytes(kTrack.begin() + 8, kTrack.end())))},
        {"tags are case-sensitive", midi(1, chunk("mtrk", Bytes(kTrack.begin() + 8, kTrack.end())))},
        {"another chunk before the track", midi(1, join(chunk("XFIH", Bytes(4)), kTrack))},
        {"track header cut", midi(1, cut(kTrack, 6))},
        {"track one byte past the end", cut(good, good.size() - 1)},
        {"track length that would wrap", midi(1, chunk("MTrk", Bytes(4), 0xFFFFFFFF))},
        {"second track past the end", midi(2, join(kTrack, chunk("MTrk", Bytes(4), 5)))},
    };
}

TEST(MidiParse, TakesWellFormedFiles) {
    const FileCase taken[] = {
        {"one track", midi(1, kTrack)},
        {"two tracks", midi(2, join(kTrack, kTrack))},
        {"empty track", midi(1, chunk("MTrk", {}))},
        {"bytes after the last track", join(midi(1, kTrack), Bytes(7, 0xAA))},
    };
    for (const FileCase& c : taken) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(player::is_midi_file(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())));
    }
}

TEST(MidiParse, RefusesMalformedFiles) {
    for (const FileCase& c : malformed()) {
        SCOPED_TRACE(c.name);
        // A copy of exactly its size, so a read past the end shows under ASan.
        const auto copy = std::make_unique<std::uint8_t[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
        EXPECT_FALSE(player::is_midi_file(copy.get(), static_cast<std::uint32_t>(c.bytes.size())));
    }
}

// --- The sequence on the fake output -----------------------------------------

class MidiOnFakeOutput : public test::PlayerOnFake {
protected:
    int play(const Bytes& bytes, std::optional<std::int32_t> loop = std::nullopt) { return play_sound(bytes, loop); }
    // The device of the `opened`-th open, once the renderer has written to
    // it; the fake device hands nothing back by itself, so the renderer then
    // waits with its buffers queued.
    audio::Device* rendering_device(std::size_t opened) {
        if (!test::eventually([&] { return audio::fake::opened_total() == opened; }, 5s)) return nullptr;
        audio::Device* device = audio::fake::open_devices().back();
        return test::eventually([&] { return audio::fake::state(device).queued > 0; }, 5s) ? device : nullptr;
    }
};

TEST_F(MidiOnFakeOutput, RefusedFilesLeaveTheSequenceAndWavesLeaveEachOtherAlone) {
    ASSERT_EQ(play(note_file(69, 10)), 1);
    audio::Device* first = rendering_device(1);
    ASSERT_TRUE(first) << "no device rendering: is a General MIDI soundfont installed?";
    const audio::fake::DeviceState state = audio::fake::state(first);
    EXPECT_EQ(state.format.samples_per_sec, 44100u);
    EXPECT_EQ(state.format.channels, 2u);
    EXPECT_EQ(state.format.bits_per_sample, 16u);

    for (const FileCase& c : malformed()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.bytes), 0);
    }
    EXPECT_EQ(audio::fake::closed_total(), 0u);
    // Still rendering: with every buffer handed back, new ones are written.
    audio::fake::complete(first, audio::fake::state(first).queued);
    EXPECT_TRUE(test::eventually([&] { return audio::fake::state(first).queued > 0; }, 5s));

    // A wave starts beside the sequence; a new sequence replaces only the old one.
    ASSERT_EQ(play(test::wav(test::pcm(1, 22050, 8), test::pattern(100))), 1);
    EXPECT_EQ(host_->players_listed(), 1u);
    ASSERT_EQ(play(note_file(72, 10)), 1);
    EXPECT_TRUE(rendering_device(3));
    EXPECT_EQ(audio::fake::closed_total(), 1u);
    EXPECT_EQ(host_->players_listed(), 1u);

    // The stop command stops both.
    player::stop();
    EXPECT_TRUE(test::eventually([&] { return audio::fake::open_devices().empty(); }, 5s));
    EXPECT_EQ(host_->players_listed(), 0u);
}

TEST_F(MidiOnFakeOutput, LoopedFilesWithoutLengthOrUnreadableRenderAndStop) {
    // Well-formed chunks that FluidSynth cannot read or that last no time:
    // looped as they stand they would keep the synthesiser spinning.
    const FileCase cases[] = {
        {"events that do not parse", midi(1, chunk("MTrk", Bytes(6, 0xFF)))},
        {"empty track", midi(1, chunk("MTrk", {}))},
        {"only the end of the track", midi(1, chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}))},
        {"note held from tick 0, track ends at once", midi(1, chunk("MTrk", {0x00, 0x90, 69, 100, 0x00, 0xFF, 0x2F, 0x00}))},
        {"SMPTE time division", [] { Bytes b = midi(1, kTrack); b[12] = 0xE7; b[13] = 0x28; return b; }()},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        audio::fake::restart();
        ASSERT_EQ(play(c.bytes, 1), 1);
        ASSERT_TRUE(rendering_device(1)) << "the renderer never wrote a buffer";
        player::stop();
        EXPECT_EQ(audio::fake::closed_total(), 1u);
    }
}

TEST_F(MidiOnFakeOutput, WithoutADeviceAFileIsTakenAndNothingWaits) {
    audio::fake::set_device_count(0);
    EXPECT_EQ(play(note_file(69, 10), 1), 1);
    EXPECT_EQ(audio::fake::opened_total(), 0u);
    player::stop();
    audio::fake::set_device_count(1);
    audio::fake::refuse_formats(true);
    EXPECT_EQ(play(note_file(69, 10), 1), 1);
    EXPECT_EQ(audio::fake::opened_total(), 0u);
    host_->shutdown_stop();
}

// --- Heard on the private server ---------------------------------------------

constexpr int kRate = MonitorRecorder::kRate;
constexpr std::size_t kWindow = kRate / 100;  // 10 ms
constexpr double kSilence = 0.003;            // about -50 dBFS
constexpr double kHeard = 0.02;               // a held note measures about 0.13 RMS, 0.18 in tone

class MidiHeard : public test::PlayerOnServer {
protected:
    Clock::time_point play(const Bytes& bytes, std::optional<std::int32_t> loop = std::nullopt) {
        sets_.push_back(test::byte_set(bytes));
        const auto at = Clock::now();
        EXPECT_EQ(player::play(player::ByteSet{sets_.back()}, loop), 1);
        return at;
    }
    double tone(Clock::time_point from, Clock::time_point to, double frequency) {
        const auto rec = recorder_.frames_between(from, to);
        Audio a{rec};
        return sound_check::tone_amplitude(a, kRate, frequency, 0, a.frames());
    }

    std::vector<Bytes> sets_;
};

TEST_F(MidiHeard, NoteSoundsAtItsPitchAndANewFileReplacesIt) {
    const auto first = play(note_file(69, 5));
    std::this_thread::sleep_for(800ms);
    const auto second = play(note_file(76, 5));
    std::this_thread::sleep_for(800ms);

    EXPECT_GT(tone(first + 400ms, first + 800ms, pitch(69)), kHeard);
    EXPECT_LT(tone(first + 400ms, first + 800ms, pitch(76)), kHeard / 10);
    EXPECT_GT(tone(second + 400ms, second + 800ms, pitch(76)), kHeard);
    EXPECT_LT(tone(second + 400ms, second + 800ms, pitch(69)), kHeard / 10) << "the first file still sounds";
}

TEST_F(MidiHeard, StopSilencesTheSequence) {
    play(note_file(69, 10), 1);
    std::this_thread::sleep_for(600ms);
    const auto stopped = Clock::now();
    player::stop();
    std::this_thread::sleep_for(400ms);

    EXPECT_GT(tone(stopped - 300ms, stopped, pitch(69)), kHeard);
    const auto after = recorder_.frames_between(stopped, Clock::now());
    const auto end = sound_check::end_of_sound(Audio{after}, kSilence, kWindow);
    EXPECT_LT(end ? double(*end) / kRate : 0.0, 0.15) << "still sounding after the stop";
}

TEST_F(MidiHeard, LoopingFileSoundsAgainAfterItsEnd) {
    // 0.3 s of note, 0.3 s of nothing, then the track ends and starts over.
    const auto start = play(note_file(69, 0.3, 0.3), 1);
    std::this_thread::sleep_for(2000ms);
    const auto rec = recorder_.frames_between(start, start + 1900ms);

    // A pass begins where the level rises past kHeard; the reverb's faint
    // tail between passes stays well below kHeard / 2.
    int passes = 0;
    bool sounding = false;
    for (double level : sound_check::rms_per_window(Audio{rec}, kWindow)) {
        if (!sounding && level > kHeard) ++passes;
        sounding = level > kHeard ? true : (level < kHeard / 2 ? false : sounding);
    }
    EXPECT_GE(passes, 3);
}

}  // namespace
