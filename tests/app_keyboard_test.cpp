// The finished program without a mouse, as a keyboard user and a screen
// reader meet it: build/sfxboard on a bare X server (Xvfb, no window
// manager), keys from xdotool, what assistive technology sees read through
// the real AT-SPI bus (tests/support/accessibility_bus.sh runs this test), sound
// heard on the private test server.
//
// Behind the welcome box the focus is on 停止播放 and the window takes keys
// at once; Tab follows reading order along the first row and on into the
// next; the arrow keys move across the grid and leave a tall button the
// way they came; Space plays the focused clip and Return on 停止播放 stops
// it; the clock, the advert line, a link box, the group box and the window
// are named with their roles; the About box is an alert, and once it closes
// Esc ends the program at once.
#include "support/accessibility_probe.h"
#include "support/board_under_x.h"
#include "support/monitor_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;

namespace {

// The caption of 按钮<n>, as the window shows it.
std::string caption_of(int button) {
    if (button == 7) return "停止播放";
    if (button == 9) return "关于软件";
    for (const clips::ClipRow& row : clips::kClipTable)
        for (const clips::ClipButton& b : row.buttons)
            if (b.button == button) return b.caption;
    return "";
}

class KeyboardUser : public ::testing::Test, protected test::BoardOnX {
protected:
    void SetUp() override {
        ASSERT_FALSE(display().empty()) << "Xvfb did not start";
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run by tests/support/accessibility_bus.sh";
        setenv("QT_ACCESSIBILITY", "1", 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        recorder_.start();
        board_ = test::spawn({SFX_BOARD_PROGRAM}, display());
    }
    void TearDown() override {
        if (board_ > 0) kill(board_, SIGKILL), waitpid(board_, nullptr, 0);
        recorder_.stop();
    }

    // Presses `key` (xdotool's name) wherever the X server's focus is: no
    // window is focused for the program.
    void press(const std::string& key) const { xdotool("key " + key); }
    const test::AccessibleObject* find(const std::vector<test::AccessibleObject>& tree, const std::string& role,
                                       const std::regex& name) const {
        const auto found = std::find_if(tree.begin(), tree.end(), [&](const test::AccessibleObject& o) {
            return o.role == role && std::regex_match(o.name, name);
        });
        return found == tree.end() ? nullptr : &*found;
    }
    double loudest(MonitorRecorder::Clock::time_point t0, MonitorRecorder::Clock::time_point t1) const {
        return test::loudest(recorder_, t0, t1);
    }

    MonitorRecorder recorder_;
    pid_t board_ = -1;
    test::AccessibilityProbe probe_{"sfxboard"};
};

TEST_F(KeyboardUser, FocusKeysNamesAndSound) {
    // The welcome box closes with Return; nothing hands the focus back.
    const std::string welcome = window_titled(test::kWelcomeTitle);
    ASSERT_FALSE(welcome.empty()) << "no welcome box";
    focus(welcome);
    press("Return");
    ASSERT_TRUE(closes(test::kWelcomeTitle));
    ASSERT_EQ(probe_.focus_becomes("停止播放"), "停止播放") << "the first focus, and the window takes the keys";

    // Tab along the first row in reading order and into the second;
    // Shift+Tab back, past 按钮1 round to the last control, 按钮9, and Tab
    // round again. The arrow keys along the first row, into 停止播放 and out
    // of it the way they came.
    struct Step {
        const char* key;
        int button;  // where the focus is then
    };
    for (const Step& step :
         {Step{"Tab", 5},       Step{"Tab", 4},       Step{"Tab", 6},       Step{"Tab", 8},       Step{"shift+Tab", 6},
          Step{"shift+Tab", 4}, Step{"shift+Tab", 5}, Step{"shift+Tab", 7}, Step{"shift+Tab", 3}, Step{"shift+Tab", 2},
          Step{"shift+Tab", 1}, Step{"shift+Tab", 9}, Step{"Tab", 1},       Step{"Left", 1},      Step{"Up", 1},
          Step{"Right", 2},     Step{"Right", 3},     Step{"Right", 7},     Step{"Right", 5},     Step{"Left", 7},
          Step{"Down", 77},     Step{"Left", 76},     Step{"Up", 7},        Step{"Down", 76}}) {
        press(step.key);
        ASSERT_EQ(probe_.focus_becomes(caption_of(step.button)), caption_of(step.button))
            << step.key << " to 按钮" << step.button;  // the steps after it start from there
    }

    // Space plays the focused clip (怪异声, 10 s); Return on 停止播放 stops it.
    const auto played = MonitorRecorder::Clock::now();
    press("space");
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(loudest(played, played + 1500ms), 0.02) << "Space plays 按钮76's clip";
    press("Up");
    ASSERT_EQ(probe_.focus_becomes("停止播放"), "停止播放");
    const auto stopped = MonitorRecorder::Clock::now();
    press("Return");
    std::this_thread::sleep_for(800ms);
    EXPECT_LT(loudest(stopped + 300ms, stopped + 800ms), 0.002) << "Return on 停止播放 silences it";

    // Names and roles.
    const std::vector<test::AccessibleObject> tree = probe_.tree();
    const auto* frame = find(tree, "frame", std::regex(test::kMainTitle));
    ASSERT_NE(frame, nullptr) << "the main window as a frame with its title";
    EXPECT_TRUE(frame->has("active"));
    EXPECT_NE(find(tree, "panel", std::regex("音效列表")), nullptr) << "the group box as a grouping";
    const auto* clock = find(tree, "label", std::regex("\\d+年\\d+月\\d+日(\\d+时(\\d+分(\\d+秒)?)?)?"));
    ASSERT_NE(clock, nullptr) << "the clock label named by its caption";
    EXPECT_EQ(clock->text, clock->name);
    // The advert is typed out a character every 150 ms, and its name and
    // text are read a moment apart: a read with a tick between the two is
    // taken again.
    std::vector<test::AccessibleObject> advert_tree = tree;
    const test::AccessibleObject* advert = nullptr;
    for (int read = 0; read < 10; ++read) {
        advert = find(advert_tree, "label", std::regex("Vemmora.*"));
        if (!advert || advert->text == advert->name) break;
        advert_tree = probe_.tree();
    }
    ASSERT_NE(advert, nullptr) << "the advert label named by its caption";
    EXPECT_EQ(advert->text, advert->name);
    const gui::WindowDescription description = board::window_description({});
    const auto shop = std::find_if(description.controls.begin(), description.controls.end(),
                                   [](const gui::Control& c) { return c.name == "超级链接框1"; });
    const auto* link = find(tree, "link", std::regex("声卡调试"));
    ASSERT_NE(link, nullptr) << "超级链接框1 as a link with its caption";
    EXPECT_EQ(link->description, shop->address);
    EXPECT_TRUE(link->has("focusable"));

    // The About box from the keyboard is an alert with its text; once it
    // closes, the window has the keys again: Esc ends the program.
    for (int i = 0; i < 4; ++i) press("shift+Tab");  // 按钮3, 按钮2, 按钮1, round to 按钮9
    ASSERT_EQ(probe_.focus_becomes("关于软件"), "关于软件");
    press("Return");
    const std::string about = window_titled(test::kAboutTitle);
    ASSERT_FALSE(about.empty()) << "Return on 按钮9 brings no About box";
    const std::vector<test::AccessibleObject> with_box = probe_.tree();
    const auto* alert = find(with_box, "alert", std::regex(test::kAboutTitle));
    ASSERT_NE(alert, nullptr) << "the About box as an alert";
    EXPECT_NE(find(with_box, "label", std::regex("Vemmora音频音效助手V1\\.2【待更新\\.\\.\\.】")), nullptr);
    focus(about);
    press("Return");
    ASSERT_TRUE(closes(test::kAboutTitle));
    press("Escape");
    const std::optional<int> code = test::wait_for_exit(board_, 10s);
    ASSERT_TRUE(code) << "Esc right after the About box does not end the program";
    board_ = -1;
    EXPECT_EQ(*code, 0);
}

}  // namespace
