// Clips of the bank played by their handlers on the private server: what the
// null sink's monitor hears, compared with the clip's own stored samples.
#include "audio/output.h"
#include "clips/clip_bank.h"
#include "clips/play_handlers.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/eventually.h"
#include "support/player_on_server.h"
#include "support/sink_inputs.h"
#include "support/stored_clip.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;
using Clock = std::chrono::steady_clock;

constexpr int kRate = MonitorRecorder::kRate;
constexpr double kSilence = test::kSilenceLevel;
using test::rms;
using test::sounding_seconds;
using test::stored;

class ClipSound : public test::PlayerOnServer {
protected:
    // Clicks 按钮<button> and returns when its handler had run.
    Clock::time_point click(int button) {
        const auto at = Clock::now();
        clips::play_handler(button)();
        return at;
    }
    bool ends_within(std::chrono::milliseconds limit) {
        return test::eventually([&] { return host_->players_listed() == 0; }, limit);
    }
};

TEST_F(ClipSound, ShortestClipSoundsOnceAndEnds) {
    const auto start = click(70);  // clip 25, 680 ms
    ASSERT_TRUE(ends_within(3s));
    std::this_thread::sleep_for(300ms);
    const auto heard = recorder_.frames_between(start - 50ms, Clock::now());
    EXPECT_NEAR(sounding_seconds(Audio{heard}, kRate), sounding_seconds(stored(25).audio(), 11025), 0.03)
        << "heard once, whole";
}

TEST_F(ClipSound, LongestClipGoesOnUntilStopped) {
    const auto start = click(27);  // clip 26, 85 s
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(host_->players_listed(), 1u) << "still playing";
    // Its first second and a bit sounds as loud as the stored samples.
    const auto clip = stored(26);
    const auto from = static_cast<std::size_t>(clip.rate / 5 * clip.channels);
    const auto to = static_cast<std::size_t>(clip.rate * 14 / 10 * clip.channels);
    const double stored_level = rms({std::span(clip.samples).subspan(from, to - from), clip.channels});
    const double heard_level = rms(Audio{recorder_.frames_between(start + 200ms, start + 1400ms)});
    ASSERT_GT(stored_level, kSilence);
    EXPECT_GT(heard_level, stored_level * 0.5);
    EXPECT_LT(heard_level, stored_level * 2.0);

    const auto stopped = Clock::now();
    player::stop();
    ASSERT_TRUE(ends_within(2s));
    std::this_thread::sleep_for(300ms);
    const auto after = recorder_.frames_between(stopped, Clock::now());
    const auto end = sound_check::end_of_sound(Audio{after}, kSilence, kRate / 100);
    if (end) {
        EXPECT_LT(double(*end) / kRate, 0.15) << "still sounding after the stop";
    }
}

// A desktop's volume control lists the board's one stream under the program's
// name and icon (the desktop entry's: SFX_APP_NAME, SFX_APP_ID), and the
// server remembers its sink and volume by the program's id. A media role
// would file it with the desktop's alert sounds instead.
TEST_F(ClipSound, TheStreamCarriesTheProgramsIdentityAndNoRole) {
    click(27);  // clip 26, 85 s: sounding all the while
    click(72);  // clip 44, another format: still the same stream
    std::optional<test::SinkInput> board;
    const bool listed = test::eventually([&] { return (board = test::sink_input_of(SFX_APP_ID)).has_value(); }, 2s);
    ASSERT_TRUE(listed) << "not one stream with application.id " SFX_APP_ID "; sink inputs:\n"
                        << test::pactl("list sink-inputs");
    const std::map<std::string, std::string> expected{{"application.name", SFX_APP_NAME},
                                                      {"application.id", SFX_APP_ID},
                                                      {"application.icon_name", SFX_APP_ID},
                                                      {"media.name", "Sound effects"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(board->properties[key], value) << key;
    EXPECT_EQ(board->properties.count("media.role"), 0u) << "media.role " << board->properties["media.role"];
    player::stop();
    EXPECT_TRUE(ends_within(2s));
}

TEST_F(ClipSound, EightBitClipKeepsItsLengthAndLevel) {
    const auto start = click(72);  // clip 44, unsigned 8-bit mono at 22050
    ASSERT_TRUE(ends_within(3s));
    std::this_thread::sleep_for(300ms);
    const auto heard = recorder_.frames_between(start - 50ms, Clock::now());

    // Read as anything but unsigned 8-bit samples, neither its length nor
    // its level would come out as stored.
    const auto clip = stored(44);
    EXPECT_NEAR(sounding_seconds(Audio{heard}, kRate), sounding_seconds(clip.audio(), clip.rate), 0.03);
    const double stored_level = test::sounding_level(clip.audio(), clip.rate);
    EXPECT_NEAR(test::sounding_level(Audio{heard}, kRate), stored_level, stored_level * 0.3);
}

}  // namespace
