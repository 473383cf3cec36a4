// A clip button's own sound at the toolkit's level, offscreen: a file
// dropped on a clip button, its menu (with 恢复原来的声音 only while it has a
// sound of its own), none on 停止播放 and 关于软件, and a chosen sound's name
// cut to fit the button, its accessible name following.
#include "gui/own_sound_controls.h"
#include "support/gui_window_fixture.h"

#include <QAccessible>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <string>

namespace {

std::vector<std::pair<int, std::string>> g_chosen;
std::vector<int> g_restored;
int g_own = 0;  // the button that has a sound of its own, if any

board::Handlers own_sound_handlers() {
    board::Handlers handlers = test::recording_handlers();
    handlers.own_sound = {
        .has_own_sound = [](int button) { return button == g_own; },
        .choose = [](int button, const std::string& file) { g_chosen.emplace_back(button, file); },
        .restore = [](int button) { g_restored.push_back(button); },
    };
    return handlers;
}

class OwnSoundButtons : public test::GuiWindow {
protected:
    void SetUp() override {
        g_chosen.clear();
        g_restored.clear();
        g_own = 0;
        description_ = board::window_description(own_sound_handlers());
        gui::create_window(description_);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* main = dynamic_cast<gui::qt::MainWindow*>(widget)) window_ = main;
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }

    QPushButton* button(const char* name) const { return qobject_cast<QPushButton*>(widget(name)); }

    // Drags a file with the URL `url` onto `target` and drops it: whether
    // the button took the drag.
    static bool drop(QWidget* target, const QUrl& url) {
        QMimeData data;
        data.setUrls({url});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    // The entries of the menu a right-click on `target` opens, closed
    // again; nothing when none opens.
    static std::optional<QStringList> menu_of(QWidget* target) {
        std::optional<QStringList> entries;
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                entries.emplace();
                for (QAction* action : menu->actions()) entries->push_back(action->text());
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, target->rect().center(),
                                target->mapToGlobal(target->rect().center()));
        QApplication::sendEvent(target, &event);
        QTest::qWait(200);
        return entries;
    }
};

TEST_F(OwnSoundButtons, AFileDroppedOnAClipButtonIsChosen) {
    // The URL a file manager sends: the name's bytes percent-encoded, one
    // of them not UTF-8.
    const QUrl url = QUrl::fromEncoded("file:///home/me/Music/my%20laugh%20%E7%AC%91%FF.ogg");
    EXPECT_TRUE(drop(button("按钮70"), url));
    ASSERT_EQ(g_chosen.size(), 1u);
    EXPECT_EQ(g_chosen[0].first, 70);
    EXPECT_EQ(g_chosen[0].second, "/home/me/Music/my laugh \xe7\xac\x91\xff.ogg");
    EXPECT_FALSE(drop(button("按钮70"), QUrl("https://example.com/a.ogg"))) << "not a local file";
    EXPECT_FALSE(drop(button("按钮7"), url));
    EXPECT_FALSE(drop(button("按钮9"), url));
    EXPECT_EQ(g_chosen.size(), 1u);
    EXPECT_TRUE(test::g_played.empty()) << "a drop plays nothing";
}

TEST_F(OwnSoundButtons, ClipButtonsAloneHaveTheMenu) {
    EXPECT_EQ(menu_of(button("按钮70")), QStringList{QStringLiteral("选择声音文件…")});
    g_own = 70;
    EXPECT_EQ(menu_of(button("按钮70")),
              (QStringList{QStringLiteral("选择声音文件…"), QStringLiteral("恢复原来的声音")}));
    EXPECT_EQ(menu_of(button("按钮7")), std::nullopt);
    EXPECT_EQ(menu_of(button("按钮9")), std::nullopt);
    EXPECT_TRUE(g_chosen.empty() && g_restored.empty()) << "a menu closed chooses nothing";
}

TEST_F(OwnSoundButtons, AChosenNameIsCutToFitAndNamesTheButton) {
    QPushButton* b = button("按钮12");
    gui::set_button_text(board::kMainWindow, board::button_id(12), "A very long name of a laugh & a cheer",
                         "/home/me/A very long name of a laugh & a cheer.ogg\n4.2 s", true);
    EXPECT_TRUE(b->text().endsWith(QChar(0x2026))) << b->text().toStdString();
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width());
    EXPECT_TRUE(b->text().startsWith(QStringLiteral("A ve")));
    EXPECT_EQ(b->toolTip(), QStringLiteral("/home/me/A very long name of a laugh & a cheer.ogg\n4.2 s"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));

    gui::set_button_text(board::kMainWindow, board::button_id(12), "a&b", "", true);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("a&b")) << "an & is no mnemonic";
    gui::set_button_text(board::kMainWindow, board::button_id(12), "响亮掌声", "", false);
    EXPECT_EQ(b->text(), QStringLiteral("响亮掌声"));
    EXPECT_TRUE(b->toolTip().isEmpty());
}

}  // namespace

int main(int argc, char** argv) { return test::run_window_tests(argc, argv); }
