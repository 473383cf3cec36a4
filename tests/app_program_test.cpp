// The program in process, offscreen, with the real runtime, handlers and
// clip player: start-up up to and behind the welcome box, the About box, and
// the end (exit clean-up once, then the shutdown stop with clips sounding,
// exit code 0) in a child process of its own.
#include "app/clock_text.h"
#include "app/entry_routine.h"
#include "app/exit_routine.h"
#include "app/handlers.h"
#include "board/window_description.h"
#include "clips/play_handlers.h"
#include "gui/qt/control_timer.h"
#include "gui/qt/label.h"
#include "gui/qt/main_window.h"
#include "gui/qt/qt_conversions.h"
#include "gui/runtime.h"
#include "player/host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

int g_clean_ups = 0;
gui::Handler g_watched_routine = nullptr;  // the exit routine the counter below hands on to

// Puts a counter in front of the exit routine registered now: it counts and
// reports each run, then runs that routine.
void watch_the_exit_routine() {
    g_watched_routine = app::exit_routine();
    app::register_exit_routine([] {
        ++g_clean_ups;
        std::fputs("exit clean-up runs\n", stderr);
        if (g_watched_routine != nullptr) g_watched_routine();
    });
}

gui::qt::MainWindow* main_window() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<gui::qt::MainWindow*>(widget)) return window;
    return nullptr;
}

template <typename T>
T* control(const char* name) {
    return main_window()->findChild<T*>(QString::fromUtf8(name));
}

// Runs `check` on the message box once it is open, then closes it with its
// one button.
void when_box_opens(const std::function<void(QMessageBox*)>& check) {
    QTimer::singleShot(0, [check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no message box open";
        check(box);
        ASSERT_EQ(box->buttons().size(), 1);
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
}

void expect_box(QMessageBox* box, const char* title, const char* text) {
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(title));
    EXPECT_EQ(box->text(), QString::fromUtf8(text));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QString::fromUtf8("确定"));
}

QColor colour(int red, int green, int blue) { return QColor(red, green, blue); }

TEST(Program, StartsWithTheMarqueeAndClockRunningBehindTheWelcomeBox) {
    gui::start();
    bool checked = false;
    when_box_opens([&](QMessageBox* box) {
        checked = true;
        expect_box(box, "提示", "欢迎您使用【Vemmora音频音效助手】请单击确定按钮");
        auto* advert = control<gui::qt::Label>("标签2");
        auto* clock = control<gui::qt::Label>("标签3");
        auto* marquee = control<gui::qt::ControlTimer>("时钟2");
        ASSERT_TRUE(advert && clock && marquee);
        // Set before the box opened: no marquee tick has come yet.
        EXPECT_EQ(advert->align(), gui::Align::Right);
        EXPECT_EQ(marquee->period(), 150);
        EXPECT_TRUE(marquee->isActive());
        EXPECT_EQ(app::g_marquee_count, 0);
        EXPECT_EQ(advert->caption(), QString());

        // Ticks run nested in the box's loop, in the generator's first colours.
        EXPECT_TRUE(QTest::qWaitFor([&] { return advert->caption() == "V"; }, 5000));
        EXPECT_EQ(advert->colour(), colour(41, 35, 190));
        EXPECT_TRUE(QTest::qWaitFor([&] { return advert->caption() == "Ve"; }, 5000));
        EXPECT_EQ(advert->colour(), colour(132, 225, 108));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !clock->caption().isEmpty(); }, 5000));
        const QString now = gui::qt::qt_text(app::clock_text(gui::local_time()));
        EXPECT_EQ(clock->caption().left(now.indexOf("日") + 1), now.left(now.indexOf("日") + 1));
    });
    gui::create_window(board::window_description(app::handlers()));
    EXPECT_TRUE(checked) << "the welcome box opens inside window creation";
    ASSERT_NE(main_window(), nullptr);
    ASSERT_NE(app::g_advert_line, nullptr);
    EXPECT_EQ(app::g_advert_line->size(), 114u);

    checked = false;
    when_box_opens([&](QMessageBox* box) {
        checked = true;
        expect_box(box, "关于软件", "Vemmora音频音效助手V1.2【待更新...】");
    });
    auto* about = control<QWidget>("按钮9");
    QTest::mouseClick(main_window()->windowHandle(), Qt::LeftButton, {},
                      about->mapTo(main_window(), about->rect().center()));
    EXPECT_TRUE(checked) << "按钮9 opens the About box";
    // The loop returns once the window is closed, and takes the toolkit with it.
    QTimer::singleShot(0, [] { main_window()->close(); });
    gui::run_message_loop();
    EXPECT_EQ(QApplication::instance(), nullptr);
}

// What main() does, around a user who closes the welcome box, starts three
// long clips and closes the window while they sound. The runtime is started
// ahead of the entry routine only so the user's timers can be set; starting
// it again changes nothing.
[[noreturn]] void run_the_program() {
    player::Host host;
    gui::start();
    when_box_opens([](QMessageBox*) {});
    QTimer::singleShot(100, [] {
        for (int button : {27, 26, 25}) clips::play_handler(button)();
    });
    QTimer::singleShot(400, [] { main_window()->close(); });
    const int code = app::entry_routine();
    std::fprintf(stderr, "the entry routine registered %s\n",
                 app::exit_routine() == app::exit_clean_up ? "the exit clean-up" : "something else");
    watch_the_exit_routine();
    app::run_exit_routine();
    app::run_exit_routine();  // a second call runs nothing
    std::fprintf(stderr, "clean-ups: %d, advert line %s, shown part %s, clips sounding: %zu\n", g_clean_ups,
                 app::g_advert_line ? "set" : "unset", app::g_shown_part ? "set" : "unset", host.players_listed());
    host.shutdown_stop();
    std::fprintf(stderr, "after the shutdown stop, clips sounding: %zu\n", host.players_listed());
    std::exit(code);
}

TEST(ProgramDeathTest, EndsWithOneCleanUpThenTheShutdownStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_the_program(), testing::ExitedWithCode(0),
                "the entry routine registered the exit clean-up\n"
                "exit clean-up runs\n"
                "clean-ups: 1, advert line unset, shown part unset, clips sounding: 3\n"
                "after the shutdown stop, clips sounding: 0\n");
}

// A window that cannot be built and memory that runs out end the program at
// once with exit code -1 and a message, without the exit clean-up.
TEST(ProgramDeathTest, FatalErrorsEndWithoutTheCleanUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        void (*fail)();
        const char* message;
    };
    const Case cases[] = {
        {[] {
             gui::WindowDescription window = board::window_description(app::handlers());
             window.controls.push_back(window.controls.front());
             gui::create_window(window);
         },
         "sfxboard: cannot build the window: identifier used twice"},
        {[] { std::get_new_handler()(); }, "sfxboard: out of memory"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                gui::start();
                app::register_exit_routine(app::exit_clean_up);
                watch_the_exit_routine();
                c.fail();
                app::run_exit_routine();
            },
            testing::ExitedWithCode(255),
            testing::AllOf(testing::HasSubstr(c.message), testing::Not(testing::HasSubstr("exit clean-up"))));
    }
}

}  // namespace
