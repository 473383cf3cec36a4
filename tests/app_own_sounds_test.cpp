// The buttons' own sounds as a user meets them: build/sfxboard on an Xvfb
// and a session bus of the test's own, heard on the private sound server.
// Sounds given by `sfxboard --assign` with no board running, by the window's
// menu and file dialog (xdotool), and by the bus's Assign; heard at the
// bank's loudness from a quiet and a loud source; kept after a restart with
// the originals gone; a copy gone missing, restore, and a damaged settings
// file. The fixtures are made here (tests/support/sound_files.h).
#include "support/board_under_x.h"
#include "clips/play_handlers.h"
#include "support/eventually.h"
#include "loudness/loudness.h"
#include "support/session_bus.h"
#include "support/sound_files.h"
#include "support/stored_clip.h"
#include "support/monitor_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;

namespace {

namespace fs = std::filesystem;
using Clock = MonitorRecorder::Clock;

const std::string kBusName = SFX_BUS_NAME;
const std::string kObjectPath = test::object_path_of(kBusName);
const std::string kInterface = kBusName + ".Board";

// 按钮12 plays clip 71 (响亮掌声) and 按钮70 clip 25 (刮痧转场) when on their
// built-in clips.
constexpr int kClipOf12 = 71;

class OwnSoundsOnTheBoard : public ::testing::Test, protected test::BoardOnX {
protected:
    void SetUp() override {
        ASSERT_FALSE(display().empty()) << "Xvfb did not start";
        ASSERT_FALSE(bus_.address().empty()) << "the session bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        home_ = bus_.dir() + "/home";
        fs::create_directories(home_ + "/sounds");
        // The boards and commands this test starts inherit them.
        setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        recorder_.start();
    }
    void TearDown() override {
        if (board_ > 0) kill(board_, SIGKILL), waitpid(board_, nullptr, 0);
        recorder_.stop();
    }

    std::string sound(const std::string& name, const test::SoundFormat& format, const test::SoundShape& shape) {
        const std::string path = home_ + "/sounds/" + name + format.extension;
        EXPECT_TRUE(test::write_sound(path, format, shape)) << format.name;
        return path;
    }
    // A board on the test's display and bus, past its welcome box.
    void start_board() {
        err_ = bus_.dir() + "/board" + std::to_string(++boards_) + ".err";
        board_ = test::spawn({SFX_BOARD_PROGRAM}, display(), err_);
        main_ = past_the_welcome_box();
        ASSERT_FALSE(main_.empty()) << "no main window behind the welcome box";
    }
    void end_board() {
        ASSERT_EQ(escape(main_, board_, 10s), 0);
        board_ = 0;
    }
    std::string board_said() const {
        std::ifstream file(err_);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    static test::Run sfxboard(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), SFX_BOARD_PROGRAM);
        return test::run(arguments, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    }
    static test::Run dbus_send(const std::string& method, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {"dbus-send", "--session", "--print-reply", "--reply-timeout=20000",
                                             "--dest=" + kBusName, kObjectPath, method});
        return test::run(arguments);
    }
    // What the Buttons property says 按钮<button> shows.
    static std::string bus_caption(int button) {
        const test::Run got =
            dbus_send("org.freedesktop.DBus.Properties.Get", {"string:" + kInterface, "string:Buttons"});
        std::smatch found;
        const std::regex entry("int32 " + std::to_string(button) + "\\s+string \"([^\"]*)\"");
        return std::regex_search(got.out, found, entry) ? found[1].str() : "(not listed)";
    }
    // What the sink played in the `seconds` after 按钮<button> was asked to
    // play over the bus: its integrated loudness, and how long it sounded.
    struct Played {
        double lufs;
        double seconds;
    };
    Played play(int button, double seconds) {
        const auto asked = Clock::now();
        const test::Run played = sfxboard({"--play", std::to_string(button)});
        EXPECT_EQ(played.code, 0) << played.err;
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 600));
        const std::vector<std::int16_t> heard = recorder_.frames_between(asked, Clock::now());
        std::vector<double> left, right;
        for (std::size_t i = 0; i + 1 < heard.size(); i += 2) {
            left.push_back(heard[i] / 32768.0);
            right.push_back(heard[i + 1] / 32768.0);
        }
        const loudness::Level level = loudness::measure({MonitorRecorder::kRate, left, right}, false);
        return {level.integrated, test::sounding_seconds(Audio{heard}, MonitorRecorder::kRate)};
    }

    test::SessionBus bus_;
    MonitorRecorder recorder_;
    std::string home_, err_, main_;
    pid_t board_ = 0;
    int boards_ = 0;
};

// Given with no board running, a quiet Ogg Vorbis (-30 LUFS) under a name
// with blanks, Chinese and a byte that is not UTF-8, and a loud, peaky MP3
// (-6 LUFS): both are heard at the bank's -16 LUFS, the originals deleted
// first; the next start still has them; a copy deleted meanwhile leaves its
// button on the built-in clip, said once; restore gives the clip back.
TEST_F(OwnSoundsOnTheBoard, AssignedSoundsAreHeardAtTheBanksLoudnessAcrossRestarts) {
    const std::string quiet = sound("我的 笑声 \xff", test::kVorbis, {.seconds = 2, .lufs = -30});
    const std::string loud = sound("loud shot", test::kMp3, {.seconds = 2, .lufs = -6, .rate = 44100, .peaky = true});
    const test::Run first = sfxboard({"--assign", "12", quiet});
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(sfxboard({"--assign", "13", loud}).code, 0);
    const std::string list = sfxboard({"--list"}).out;
    EXPECT_NE(list.find("\n12\t我的 笑声 \xef\xbf\xbd\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\n13\tloud shot\n"), std::string::npos) << list;
    fs::remove(quiet);
    fs::remove(loud);

    start_board();
    EXPECT_EQ(bus_caption(13), "loud shot");
    for (const int button : {12, 13}) {
        const Played heard = play(button, 2);
        EXPECT_NEAR(heard.lufs, loudness::kTargetLoudness, 1.0) << "按钮" << button;
        EXPECT_NEAR(heard.seconds, 2.0, 0.15) << "按钮" << button;
    }
    end_board();

    // The copy of 13 goes; 12 keeps its sound across the restart.
    for (const auto& entry : fs::directory_iterator(home_ + "/data/sfxboard"))
        if (entry.path().filename().string().starts_with("button-13-")) fs::remove(entry.path());
    start_board();
    EXPECT_NEAR(play(12, 2).lufs, loudness::kTargetLoudness, 1.0);
    const test::StoredClip clip13 = test::stored(66);  // 按钮13's built-in clip
    const double clip13_seconds = test::sounding_seconds(clip13.audio(), clip13.rate);
    EXPECT_NEAR(play(13, clip13_seconds).seconds, clip13_seconds, 0.05);
    EXPECT_EQ(bus_caption(13), "CS手雷");
    const std::string said = board_said();
    EXPECT_NE(said.find("for button 13 has gone missing"), std::string::npos) << said;
    EXPECT_EQ(said.find("has gone missing"), said.rfind("has gone missing")) << "said once: " << said;

    // Restored while the board runs: the board takes it at once.
    const test::Run restored = sfxboard({"--restore", "12"});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(bus_caption(12), "响亮掌声");
    const test::StoredClip clip12 = test::stored(kClipOf12);
    const double clip12_seconds = test::sounding_seconds(clip12.audio(), clip12.rate);
    EXPECT_NEAR(play(12, clip12_seconds).seconds, clip12_seconds, 0.05);
    end_board();
}

// The menu, as a user opens it: a right-click on 按钮70, 选择声音文件…, the
// file typed into the dialog (first one that is no sound, which a box
// refuses); then Shift+F10 on the button, which has the focus again, and
// 恢复原来的声音. The board shows and plays each at once.
TEST_F(OwnSoundsOnTheBoard, TheMenuChoosesASoundAndRestoresTheClip) {
    const std::string laugh = sound("big laugh", test::kFlac, {.seconds = 1.5, .lufs = -25});
    const std::string notes = home_ + "/sounds/notes.wav";
    std::ofstream(notes) << "not a sound\n";
    start_board();
    // Right-click on 按钮70's centre, 选择声音文件…, the file typed in.
    const auto choose = [&](const std::string& file) {
        xdotool("mousemove --sync --window " + main_ + " 95 291 click 3");
        std::this_thread::sleep_for(500ms);
        xdotool("key Down Return");
        const std::string dialog = window_titled("选择声音文件");
        if (dialog.empty()) return false;
        focus(dialog);
        xdotool("type --delay 20 '" + file + "'");
        xdotool("key Return");
        return closes("选择声音文件");
    };
    // A file that is no sound: a box names it and says why, and the button
    // keeps its clip.
    ASSERT_TRUE(choose(notes)) << "no file dialog";
    const std::string box = window_titled("声音文件");
    ASSERT_FALSE(box.empty()) << "no box says why";
    focus(box);
    xdotool("key Return");
    ASSERT_TRUE(closes("声音文件"));
    EXPECT_EQ(bus_caption(70), "刮痧转场");

    ASSERT_TRUE(choose(laugh)) << "no file dialog";
    EXPECT_TRUE(test::eventually([] { return bus_caption(70) == "big laugh"; }, 10s)) << bus_caption(70);
    EXPECT_NEAR(play(70, 1.5).lufs, loudness::kTargetLoudness, 1.0);

    focus(main_);
    xdotool("key shift+F10");
    std::this_thread::sleep_for(500ms);
    xdotool("key Down Down Return");  // 恢复原来的声音
    EXPECT_TRUE(test::eventually([] { return bus_caption(70) == "刮痧转场"; }, 10s)) << bus_caption(70);
    EXPECT_EQ(sfxboard({"--list"}).out.find("big laugh"), std::string::npos);
    end_board();
}

// Assign and Restore on the bus: done, or refused with the board's
// sentence, or no such button.
TEST_F(OwnSoundsOnTheBoard, TheBusAssignsAndRestores) {
    const std::string bell = sound("bell", test::kOpus, {.seconds = 1});
    std::ofstream(home_ + "/sounds/notes.wav") << "not a sound\n";
    start_board();
    const test::Run assigned = dbus_send(kInterface + ".Assign", {"int32:30", "string:" + bell});
    EXPECT_EQ(assigned.code, 0) << assigned.err;
    EXPECT_EQ(bus_caption(30), "bell");
    const test::Run refused = dbus_send(kInterface + ".Assign", {"int32:30", "string:" + home_ + "/sounds/notes.wav"});
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.err.find(kBusName + ".Error.Refused"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("is not a sound file the board can read"), std::string::npos) << refused.err;
    EXPECT_EQ(bus_caption(30), "bell");
    const test::Run no_button = dbus_send(kInterface + ".Restore", {"int32:7"});
    EXPECT_NE(no_button.err.find(kBusName + ".Error.NoSuchButton"), std::string::npos) << no_button.err;
    EXPECT_EQ(dbus_send(kInterface + ".Restore", {"int32:30"}).code, 0);
    EXPECT_EQ(bus_caption(30), "葵花点穴");
    end_board();
}

// A settings file the board cannot read: set aside, said once on standard
// error and once in a box after the welcome box, every button on its clip.
TEST_F(OwnSoundsOnTheBoard, ADamagedSettingsFileIsSetAsideAndSaidOnce) {
    fs::create_directories(home_ + "/config/sfxboard");
    std::ofstream(home_ + "/config/sfxboard/own-sounds") << "\x01\x02 not settings";
    start_board();
    const std::string box = window_titled("声音设置");
    ASSERT_FALSE(box.empty()) << "no box says so";
    focus(box);
    xdotool("key Return");
    ASSERT_TRUE(closes("声音设置"));
    const std::string said = board_said();
    EXPECT_NE(said.find("could not be read"), std::string::npos) << said;
    EXPECT_EQ(said.find("could not be read"), said.rfind("could not be read")) << said;
    EXPECT_FALSE(fs::exists(home_ + "/config/sfxboard/own-sounds"));
    EXPECT_EQ(bus_caption(12), "响亮掌声");
    end_board();
}

}  // namespace
