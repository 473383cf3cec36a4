// The board's main window as the Qt runtime builds it, offscreen, with
// handlers that record what runs instead of doing it: each clip button's
// handler records its button number, so a click plays nothing. Shared by the
// tests of the window (gui_window_test) and of its keys, focus mark,
// accessibility and link opening (gui_keys_test).
#pragma once

#include "board/window_description.h"
#include "clips/play_handlers.h"
#include "gui/qt/main_window.h"
#include "gui/runtime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <array>
#include <utility>
#include <vector>

namespace test {

inline std::vector<int> g_played;  // the clip buttons whose handler ran, in order
inline int g_created = 0, g_stops = 0, g_abouts = 0, g_clock_ticks = 0, g_marquee_ticks = 0;

template <int Button>
void record_clip_button() {
    g_played.push_back(Button);
}

// The recording handler of 按钮<button>, for every button number.
inline gui::Handler recording_clip_button(int button) {
    static constexpr auto kHandlers = []<std::size_t... N>(std::index_sequence<N...>) {
        return std::array<gui::Handler, sizeof...(N)>{&record_clip_button<static_cast<int>(N)>...};
    }
    (std::make_index_sequence<clips::kHighestButton + 1>{});
    return kHandlers[static_cast<std::size_t>(button)];
}

inline board::Handlers recording_handlers() {
    return {
        .created = [] { ++g_created; },
        .stop = [] { ++g_stops; },
        .about = [] { ++g_abouts; },
        .clock = [] { ++g_clock_ticks; },
        .marquee = [] { ++g_marquee_ticks; },
        .clip_button = recording_clip_button,
    };
}

class GuiWindow : public ::testing::Test {
protected:
    void SetUp() override {
        g_played.clear();
        g_created = g_stops = g_abouts = g_clock_ticks = g_marquee_ticks = 0;
        description_ = board::window_description(recording_handlers());
        gui::create_window(description_);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* main = dynamic_cast<gui::qt::MainWindow*>(widget)) window_ = main;
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    void TearDown() override {
        gui::use_visual_style(0);
        if (window_) window_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget* widget(const char* name) const { return window_->findChild<QWidget*>(QString::fromUtf8(name)); }

    // A left click at the centre of `target`, delivered to the window as the
    // window system would: whatever lies on top there gets it, and nothing
    // while a modal box blocks the window.
    void click(QWidget* target) const {
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                          target->mapTo(window_.data(), target->rect().center()));
    }

    gui::WindowDescription description_;
    QPointer<gui::qt::MainWindow> window_;
};

// A test binary of the window: the runtime started once for all its tests.
inline int run_window_tests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    gui::start();
    return RUN_ALL_TESTS();
}

}  // namespace test
