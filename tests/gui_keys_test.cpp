// The window without a mouse, offscreen (gui_window_fixture.h): the first
// focus, the Tab order, the arrow keys and their edges, Return, Enter and
// Space on buttons and link boxes, the dotted focus rectangle in every
// state, the controls as assistive technology sees them (Qt's accessibility
// interfaces; tests/app_keyboard_test.cpp reads them through AT-SPI), and
// how a link box opens its address. The desktop a link box opens through is
// a stand-in: scripts named xdg-open and browser, alone on PATH, that record
// what they are given and end as told.
#include "board/window_description.h"
#include "window_model/gbk_text.h"
#include "gui/qt/hyperlink_box.h"
#include "gui/qt/label.h"
#include "gui/qt/main_window.h"
#include "gui/runtime.h"
#include "support/gui_window_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

namespace {

using test::g_abouts;
using test::g_played;
using test::g_stops;
using test::GuiWindow;

// A desktop of two scripts, alone on PATH while it lives: xdg-open, which
// records the address, waits while held, and exits with the status it is
// told; and the browser $BROWSER names, which records the address.
class FakeDesktop {
public:
    FakeDesktop() : path_(qgetenv("PATH")), browser_(qgetenv("BROWSER")) {
        write("xdg-open",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$1\" >> \"$0.given\"\n"
              "while [ -e \"$0.hold\" ]; do /bin/sleep 0.01; done\n"
              "read status < \"$0.status\"\n"
              "exit \"$status\"\n");
        write("browser", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.given\"\n");
        set_opener_status(0);
        qputenv("PATH", dir_.path().toUtf8());
        qputenv("BROWSER", file("browser").toUtf8());
    }
    ~FakeDesktop() {
        qputenv("PATH", path_);
        qputenv("BROWSER", browser_);
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    void set_opener_status(int status) { write("xdg-open.status", QByteArray::number(status) + "\n"); }
    void remove(const char* program) { QFile::remove(file(program)); }
    void hold_opener(bool hold) {
        if (hold)
            write("xdg-open.hold", "");
        else
            QFile::remove(file("xdg-open.hold"));
    }
    // The addresses `program` was given, in order.
    QStringList given(const char* program) const {
        QFile log(file(program) + ".given");
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString file(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    void write(const char* name, const QByteArray& content) {
        QFile out(file(name));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(content);
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    }

    QTemporaryDir dir_;
    QByteArray path_, browser_;
};

// The window with a stand-in desktop for its link boxes.
class GuiKeys : public GuiWindow {
protected:
    QString focused() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(nothing)");
    }
    // A key pressed as the window system delivers it: to the focused control.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTest::keyClick(window_->windowHandle(), key, modifiers);
    }
    std::string address_of(const char* name) const {
        for (const gui::Control& control : description_.controls)
            if (control.name == name) return control.address;
        return "";
    }

    FakeDesktop desktop_;
};

// Held down, a key repeats: the repeats as the window system sends them.
void send_repeat(QWidget* to, Qt::Key key) {
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(to, &repeat);
}

TEST_F(GuiKeys, FirstFocusIsTheStopButton) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    EXPECT_EQ(focused(), QString::fromUtf8("按钮7"));
}

// Qt's focus chain is the description's Tab order (board_window_test checks
// that it is reading order), and Tab and Shift+Tab follow it round.
TEST_F(GuiKeys, TabFollowsTheReadingOrder) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    QStringList order, chain;
    for (std::uint32_t id : description_.tab_order) order << window_->control(id)->objectName();
    QWidget* first = widget("按钮1");
    QWidget* w = first;
    do {
        if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    EXPECT_EQ(chain, order);

    struct Case {
        const char* from;
        Qt::Key key;
        const char* to;
    };
    for (const Case& c : {Case{"按钮3", Qt::Key_Tab, "按钮7"}, Case{"按钮7", Qt::Key_Tab, "按钮5"},
                          Case{"按钮6", Qt::Key_Tab, "按钮8"}, Case{"按钮8", Qt::Key_Backtab, "按钮6"},
                          Case{"按钮74", Qt::Key_Tab, "超级链接框1"}, Case{"超级链接框4", Qt::Key_Tab, "按钮9"},
                          Case{"按钮9", Qt::Key_Tab, "按钮1"}, Case{"按钮1", Qt::Key_Backtab, "按钮9"}}) {
        SCOPED_TRACE(std::string(c.from) + (c.key == Qt::Key_Tab ? " Tab" : " Shift+Tab"));
        widget(c.from)->setFocus();
        press(c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(focused(), QString::fromUtf8(c.to));
    }
}

// The arrow keys move to the neighbour in the grid and stop at its edge; a
// tall button (按钮7) is left the way it was entered; outside the grid they
// do nothing.
TEST_F(GuiKeys, ArrowKeysMoveAcrossTheGrid) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    struct Step {
        Qt::Key key;
        const char* to;
    };
    struct Path {
        const char* start;
        std::vector<Step> steps;
    };
    const Path paths[] = {
        {"按钮1", {{Qt::Key_Left, "按钮1"}, {Qt::Key_Up, "按钮1"}, {Qt::Key_Down, "按钮8"}, {Qt::Key_Right, "按钮10"}}},
        {"按钮6",
         {{Qt::Key_Right, "按钮6"}, {Qt::Key_Left, "按钮4"}, {Qt::Key_Left, "按钮5"}, {Qt::Key_Left, "按钮7"}}},
        {"按钮74", {{Qt::Key_Down, "按钮74"}, {Qt::Key_Right, "按钮74"}, {Qt::Key_Up, "按钮68"}}},
        {"按钮69", {{Qt::Key_Down, "按钮69"}, {Qt::Key_Left, "按钮69"}, {Qt::Key_Right, "按钮70"}}},
        // Into 按钮7 from its left in the first row, down its first column.
        {"按钮3",
         {{Qt::Key_Right, "按钮7"}, {Qt::Key_Down, "按钮75"}, {Qt::Key_Up, "按钮7"}, {Qt::Key_Left, "按钮41"}}},
        // Up into it from below its middle column, and back down.
        {"按钮76", {{Qt::Key_Up, "按钮7"}, {Qt::Key_Down, "按钮76"}}},
        // From its right, down its last column.
        {"按钮18", {{Qt::Key_Left, "按钮7"}, {Qt::Key_Down, "按钮77"}}},
        {"超级链接框2", {{Qt::Key_Right, "超级链接框2"}, {Qt::Key_Up, "超级链接框2"}}},
        {"按钮9", {{Qt::Key_Left, "按钮9"}, {Qt::Key_Up, "按钮9"}}},
    };
    for (const Path& path : paths) {
        widget(path.start)->setFocus();
        std::string where = path.start;
        for (const Step& step : path.steps) {
            SCOPED_TRACE(where + " key " + std::to_string(step.key));
            press(step.key);
            EXPECT_EQ(focused(), QString::fromUtf8(step.to));
            where = step.to;
        }
    }
}

// Return, Enter (the keypad's) and Space press the focused button once; a
// key held down presses it once.
TEST_F(GuiKeys, ReturnEnterAndSpacePressTheFocusedButton) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    widget("按钮2")->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        g_played.clear();
        press(key);
        EXPECT_EQ(g_played, std::vector<int>{2});
    }
    g_played.clear();
    QTest::keyPress(window_->windowHandle(), Qt::Key_Return);
    send_repeat(widget("按钮2"), Qt::Key_Return);
    send_repeat(widget("按钮2"), Qt::Key_Return);
    QTest::keyRelease(window_->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(g_played, std::vector<int>{2}) << "held down";
    widget("按钮7")->setFocus();
    press(Qt::Key_Return);
    widget("按钮9")->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_abouts, 1);
}

// Held down, a key comes as presses with no release between them (as the X
// server sends them to the board, which asks for that), none of them marked
// as a repeat: it presses the focused button once. Return held on from the
// message box it closed presses nothing in the window until let go.
TEST_F(GuiKeys, HeldKeyPressesOnce) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    widget("按钮2")->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        g_played.clear();
        for (int i = 0; i < 5; ++i) QTest::keyPress(window_->windowHandle(), key);
        QTest::keyRelease(window_->windowHandle(), key);
        EXPECT_EQ(g_played, std::vector<int>{2});
    }

    widget("按钮7")->setFocus();
    QTimer closer;  // presses Return on the box once it is open
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            closer.stop();
            QTest::keyPress(box->windowHandle(), Qt::Key_Return);
        }
    });
    closer.start(10);
    gui::message_box(gui::gbk_from_utf8("提示"), gui::gbk_from_utf8("欢迎"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    for (int i = 0; i < 5; ++i) QTest::keyPress(window_->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(g_stops, 0) << "Return held on from the box";
    QTest::keyRelease(window_->windowHandle(), Qt::Key_Return);
    press(Qt::Key_Return);
    EXPECT_EQ(g_stops, 1) << "pressed again once let go";
}

bool is_dot(QRgb pixel) { return qGray(pixel) < 64; }

// The longest row of dots in the picture: dark pixels every other pixel,
// with light ones between.
int longest_dotted_run(const QImage& image) {
    int longest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int start : {0, 1}) {
            int run = 0;
            for (int x = start; x + 1 < image.width(); x += 2) {
                run = is_dot(image.pixel(x, y)) && !is_dot(image.pixel(x + 1, y)) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
    return longest;
}

// The dotted rectangle inside the focused button in every state and both
// looks, and around a focused link box's caption; none elsewhere.
TEST_F(GuiKeys, FocusRectangleInEveryState) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    auto* focused_button = qobject_cast<QPushButton*>(widget("按钮2"));
    QWidget* other = widget("按钮3");
    focused_button->setFocus();
    const QPoint over = focused_button->mapTo(window_.data(), focused_button->rect().center());
    for (int scheme : {0, 2}) {
        gui::use_visual_style(scheme);
        for (const char* state : {"normal", "pointer over", "pressed"}) {
            SCOPED_TRACE(std::string(state) + (scheme == 2 ? ", XP-like look" : ", classic look"));
            QTest::mouseMove(window_->windowHandle(), std::string(state) == "normal" ? QPoint(300, 470) : over);
            focused_button->setDown(std::string(state) == "pressed");
            // 58 pixels wide inside the edge: 29 dots along the top.
            EXPECT_GE(longest_dotted_run(focused_button->grab().toImage()), 25);
            EXPECT_LT(longest_dotted_run(other->grab().toImage()), 6);
        }
        focused_button->setDown(false);
    }
    QWidget* link = widget("超级链接框3");
    EXPECT_LT(longest_dotted_run(link->grab().toImage()), 6);
    link->setFocus();
    EXPECT_GE(longest_dotted_run(link->grab().toImage()), 40) << "around four characters of 29 px";
}

// Each control as assistive technology gets it from Qt's accessibility.
TEST_F(GuiKeys, ControlsAreNamedForAssistiveTechnology) {
    const auto describe = [&](const char* name) { return QAccessible::queryAccessibleInterface(widget(name)); };
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.data());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QString::fromUtf8("Vemmora音频简易音效助手 V1.2"));
    EXPECT_EQ(describe("分组框1")->role(), QAccessible::Grouping);
    EXPECT_EQ(describe("分组框1")->text(QAccessible::Name), QString::fromUtf8("音效列表"));
    EXPECT_EQ(describe("按钮7")->role(), QAccessible::Button);
    EXPECT_EQ(describe("按钮7")->text(QAccessible::Name), QString::fromUtf8("停止播放"));

    // Labels: named by the caption they show now, and holding it as text.
    for (const auto& [name, id] : {std::pair{"标签3", board::kClockLabel}, std::pair{"标签2", board::kAdvertLabel}}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* label = describe(name);
        EXPECT_EQ(label->role(), QAccessible::StaticText);
        EXPECT_EQ(label->text(QAccessible::Name), QString());
        gui::set_caption(board::kMainWindow, id, gui::gbk_from_utf8("2016年9月8日14时5分7秒"));
        EXPECT_EQ(label->text(QAccessible::Name), QString::fromUtf8("2016年9月8日14时5分7秒"));
        QAccessibleTextInterface* text = label->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(0, text->characterCount()), QString::fromUtf8("2016年9月8日14时5分7秒"));
    }

    // A link box: a link with its caption and address, traversed once it
    // opened, and opened by its press action.
    QAccessibleInterface* link = describe("超级链接框4");
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QString::fromUtf8("与我联系"));
    EXPECT_EQ(link->text(QAccessible::Description).toStdString(), address_of("超级链接框4"));
    EXPECT_TRUE(link->state().focusable);
    EXPECT_FALSE(link->state().traversed);
    QSignalSpy finished(qobject_cast<gui::qt::HyperlinkBox*>(widget("超级链接框4")),
                        &gui::qt::HyperlinkBox::open_finished);
    ASSERT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(link->state().traversed);
    EXPECT_EQ(desktop_.given("xdg-open"), QStringList{QString::fromStdString(address_of("超级链接框4"))});
}

// A link box opens on the left button's press, not its release nor any other
// button, and on Return, Enter and Space while focused (a key held down
// opens once).
TEST_F(GuiKeys, LinkBoxOpensOnLeftPressOrKey) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    QWidget* shop = widget("超级链接框1");
    QWidget* messenger = widget("超级链接框4");
    QSignalSpy shop_finished(qobject_cast<gui::qt::HyperlinkBox*>(shop), &gui::qt::HyperlinkBox::open_finished);
    QSignalSpy messenger_finished(qobject_cast<gui::qt::HyperlinkBox*>(messenger),
                                  &gui::qt::HyperlinkBox::open_finished);
    const QPoint at = shop->mapTo(window_.data(), shop->rect().center());
    QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, at);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
        QTest::mousePress(window_->windowHandle(), button, {}, at);
        QTest::mouseRelease(window_->windowHandle(), button, {}, at);
    }
    messenger->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) press(key);
    send_repeat(messenger, Qt::Key_Return);
    QTest::keyRelease(window_->windowHandle(), Qt::Key_Return);

    // Three attempts of the messenger's: an attempt that ends after a later
    // one began is not signalled, so how many are depends on how quickly
    // the stand-in opener ends (GuiLink checks whose outcome counts).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return desktop_.given("xdg-open").size() == 4 && shop_finished.size() == 1 && !messenger_finished.empty();
        },
        5000));
    EXPECT_LE(messenger_finished.size(), 3);
    const QString shop_address = QString::fromStdString(address_of("超级链接框1"));
    const QString messenger_address = QString::fromStdString(address_of("超级链接框4"));
    QStringList given = desktop_.given("xdg-open");
    given.sort();
    QStringList expected{shop_address, messenger_address, messenger_address, messenger_address};
    expected.sort();
    EXPECT_EQ(given, expected);
    EXPECT_TRUE(qobject_cast<gui::qt::HyperlinkBox*>(shop)->visited());
}

// xdg-open first; when it cannot start or fails, the browser. The visited
// mark follows the latest attempt, whichever way it went; the shell's open
// and the browser get the address exactly as stored.
TEST(GuiLink, OpensThroughTheDesktopElseTheBrowser) {
    FakeDesktop desktop;
    const QString address = QStringLiteral("https://shop.example.com/item?id=1&b=$HOME;x");
    gui::qt::HyperlinkBox box(nullptr, QStringLiteral("x"), address, {});
    QSignalSpy finished(&box, &gui::qt::HyperlinkBox::open_finished);
    struct Case {
        const char* what;
        std::optional<int> opener_status;  // none: no xdg-open at all
        bool browser;
        bool opened;
        bool browser_given;
    };
    const Case cases[] = {
        {"the opener succeeds", 0, true, true, false},
        {"the opener fails, no browser", 4, false, false, false},
        {"the opener fails, the browser starts", 3, true, true, true},
        {"no opener, no browser", std::nullopt, false, false, false},
        {"no opener, the browser starts", std::nullopt, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop fresh;
        if (c.opener_status)
            fresh.set_opener_status(*c.opener_status);
        else
            fresh.remove("xdg-open");
        if (!c.browser) fresh.remove("browser");
        box.open();
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(finished.takeFirst().front().toBool(), c.opened);
        EXPECT_EQ(box.visited(), c.opened);
        EXPECT_EQ(fresh.given("xdg-open"), c.opener_status ? QStringList{address} : QStringList{});
        // The browser starts detached: its record may come a moment later.
        const QStringList browsed = c.browser_given ? QStringList{address} : QStringList{};
        EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.given("browser") == browsed; }, 5000));
    }
}

// The GUI thread goes on while xdg-open runs (it may run as long as the
// program it started): the outcome comes when it ends.
TEST(GuiLink, OpenerRunsWhileTheWindowGoesOn) {
    FakeDesktop desktop;
    desktop.hold_opener(true);
    gui::qt::HyperlinkBox box(nullptr, QStringLiteral("x"), QStringLiteral("https://shop.example.com/"), {});
    QSignalSpy finished(&box, &gui::qt::HyperlinkBox::open_finished);
    box.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.given("xdg-open").size() == 1; }, 5000)) << "xdg-open runs";
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    ticking.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 5000)) << "the event loop goes on";
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(box.visited());
    desktop.hold_opener(false);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(box.visited());
}

}  // namespace

int main(int argc, char** argv) { return test::run_window_tests(argc, argv); }
