// The main window as the GUI runtime builds it, offscreen: every control as
// its description says, stacking, fonts, Esc, clicks reaching their handlers,
// what the window draws, hyperlink boxes' pointer and colours, the timer
// period rule and the message box. The clip buttons' handlers record their
// button (gui_window_fixture.h), so nothing plays.
#include "board/window_description.h"
#include "clips/clip_bank.h"
#include "window_model/gbk_text.h"
#include "gui/qt/app_icon.h"
#include "gui/qt/board_style.h"
#include "gui/qt/control_timer.h"
#include "gui/qt/hyperlink_box.h"
#include "gui/qt/label.h"
#include "gui/qt/main_window.h"
#include "gui/qt/qt_conversions.h"
#include "gui/runtime.h"
#include "support/gui_window_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using test::g_abouts;
using test::g_created;
using test::g_marquee_ticks;
using test::g_played;
using test::g_stops;
using test::GuiWindow;

QRgb rgb_of(gui::Colour c) { return qRgb(gui::red_of(c), gui::green_of(c), gui::blue_of(c)); }

bool shows_colour(QWidget* widget, QRgb colour) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) return true;
    return false;
}

TEST_F(GuiWindow, TheWindowIsFixedAndTitled) {
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Vemmora音频简易音效助手 V1.2"));
    EXPECT_EQ(window_->size(), QSize(573, 488));
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window_->windowIcon().isNull());
    // Centred by the outer size, frame and caption bar included.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window_->pos(), QPoint((screen.width() - 579) / 2, (screen.height() - 520) / 2));
}

// Every control from the description: kind, parent, geometry in the parent
// and in the window's client area, font and colours; timers as set up.
TEST_F(GuiWindow, EveryControlMatchesItsDescription) {
    for (const gui::Control& control : description_.controls) {
        SCOPED_TRACE(control.name);
        QObject* object = window_->control(control.id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->objectName().toStdString(), control.name);
        if (control.kind == gui::Kind::Timer) {
            auto* timer = dynamic_cast<gui::qt::ControlTimer*>(object);
            ASSERT_NE(timer, nullptr);
            EXPECT_EQ(timer->period(), control.period_ms);
            EXPECT_EQ(timer->isActive(), control.period_ms > 0);
            continue;
        }
        auto* w = qobject_cast<QWidget*>(object);
        ASSERT_NE(w, nullptr);
        switch (control.kind) {
        case gui::Kind::GroupBox:
            EXPECT_NE(qobject_cast<QGroupBox*>(w), nullptr);
            EXPECT_EQ(w->palette().color(QPalette::WindowText).rgb(), rgb_of(control.text_colour));
            break;
        case gui::Kind::Button:
            ASSERT_NE(qobject_cast<QPushButton*>(w), nullptr);
            EXPECT_EQ(qobject_cast<QPushButton*>(w)->text(), gui::qt::qt_text(control.caption));
            EXPECT_FALSE(qobject_cast<QPushButton*>(w)->isDefault());
            EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus);
            break;
        case gui::Kind::Label: {
            auto* label = dynamic_cast<gui::qt::Label*>(w);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->colour().rgb(), rgb_of(control.text_colour));
            EXPECT_EQ(label->align(), control.align);
            EXPECT_TRUE(label->caption().isEmpty());
            break;
        }
        case gui::Kind::HyperLinker: {
            EXPECT_NE(dynamic_cast<gui::qt::HyperlinkBox*>(w), nullptr);
            EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
            const QImage image = w->grab().toImage();
            EXPECT_EQ(image.pixel(0, 0), w->palette().color(QPalette::Window).rgb()) << "background first";
            EXPECT_TRUE(shows_colour(w, rgb_of(control.text_colour))) << "caption in the normal colour";
            break;
        }
        case gui::Kind::Timer: break;
        }
        QWidget* parent = control.parent == description_.id ? window_.data()
                                                            : qobject_cast<QWidget*>(window_->control(control.parent));
        EXPECT_EQ(w->parentWidget(), parent);
        EXPECT_EQ(w->geometry(), QRect(control.left, control.top, control.width, control.height));
        EXPECT_EQ(w->mapTo(window_.data(), QPoint(0, 0)),
                  parent->mapTo(window_.data(), QPoint(control.left, control.top)));
        EXPECT_TRUE(w->isVisible());
        const char* face = control.font.face ? control.font.face : "宋体";
        EXPECT_EQ(w->font().family(), QString::fromUtf8(face));
        EXPECT_EQ(w->font().pixelSize(), control.font.face ? control.font.pixel_height : 12);
        EXPECT_EQ(w->font().weight(), QFont::Normal);
    }
    // The first grid column starts one pixel left of the client area.
    EXPECT_EQ(widget("按钮1")->mapTo(window_.data(), QPoint(0, 0)), QPoint(-1, 16));
    EXPECT_EQ(widget("按钮7")->mapTo(window_.data(), QPoint(0, 0)), QPoint(191, 24));
}

// The glyphs really come from the installed stand-in of each Windows face,
// whatever QFontInfo claims.
TEST_F(GuiWindow, GlyphsComeFromTheMappedFaces) {
    struct Case {
        const char* control;
        const char* family;
    };
    for (const Case& c :
         {Case{"按钮1", "AR PL UMing CN"}, Case{"分组框1", "AR PL UMing CN"}, Case{"标签3", "AR PL UKai CN"},
          Case{"按钮7", "WenQuanYi Zen Hei"}, Case{"超级链接框1", "WenQuanYi Zen Hei"}}) {
        SCOPED_TRACE(c.control);
        QTextLayout layout(QString::fromUtf8("音效列表"), widget(c.control)->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs)
            EXPECT_EQ(run.rawFont().familyName().compare(QString::fromUtf8(c.family), Qt::CaseInsensitive), 0)
                << run.rawFont().familyName().toStdString();
    }
}

// Among the children of one parent the first listed lies on top. Qt keeps
// children bottom first.
TEST_F(GuiWindow, SiblingsStackInListOrder) {
    std::vector<QWidget*> listed_window, listed_group;
    for (const gui::Control& control : description_.controls) {
        if (control.kind == gui::Kind::Timer) continue;
        auto* w = qobject_cast<QWidget*>(window_->control(control.id));
        (w->parentWidget() == window_ ? listed_window : listed_group).push_back(w);
    }
    for (auto* listed : {&listed_window, &listed_group}) {
        std::vector<QWidget*> bottom_first;
        for (QObject* child : listed->front()->parentWidget()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible()) bottom_first.push_back(w);
        EXPECT_EQ(std::vector<QWidget*>(listed->rbegin(), listed->rend()), bottom_first);
    }
    EXPECT_EQ(window_->childAt(200, 30), widget("按钮7")) << "above the group box";
    // Where the group box overlaps 标签1 its buttons are what lies on top.
    EXPECT_EQ(window_->childAt(10, 300)->parentWidget(), widget("分组框1")) << "above 标签1";
}

TEST_F(GuiWindow, EscClosesLikeTheCloseBox) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    widget("按钮1")->setFocus();  // Esc reaches the window from a focused control too
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull()) << "closed and destroyed";
}

// A left click on each button, at its centre in the window, runs its
// handler once: the handler the description gave that clip button, stop or
// About.
TEST_F(GuiWindow, EveryButtonClickRunsItsHandler) {
    int clicks = 0;
    for (const clips::ClipRow& clip : clips::kClipTable)
        for (const clips::ClipButton& b : clip.buttons) {
            if (b.button == 0) continue;
            SCOPED_TRACE(b.button);
            g_played.clear();
            click(widget(("按钮" + std::to_string(b.button)).c_str()));
            EXPECT_EQ(g_played, std::vector<int>{b.button});
            ++clicks;
        }
    EXPECT_EQ(clicks, 87);
    g_played.clear();
    click(widget("按钮7"));
    click(widget("按钮9"));
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_abouts, 1);
    EXPECT_TRUE(g_played.empty());
}

// Right-aligned, the caption's end stays at the label's right edge; wider
// than the label, it loses its beginning.
TEST_F(GuiWindow, RightAlignedLabelKeepsTheEndAtTheRightEdge) {
    gui::set_alignment(board::kMainWindow, board::kAdvertLabel, gui::Align::Right);
    gui::set_text_colour(board::kMainWindow, board::kAdvertLabel, gui::rgb(255, 0, 0));
    auto text_columns = [&](const char* utf8) {
        gui::set_caption(board::kMainWindow, board::kAdvertLabel, gui::gbk_from_utf8(utf8));
        const QImage image = widget("标签2")->grab().toImage();
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::pair{first, last};
    };
    const auto [short_first, short_last] = text_columns("Vemmora音");
    const auto [long_first, long_last] = text_columns("Vemmora音频工作室 调试声卡 安装驱动");
    const int width = widget("标签2")->width();
    EXPECT_GT(short_first, width / 2);
    EXPECT_GE(short_last, width - 4);
    EXPECT_GE(long_last, width - 4);
    EXPECT_LE(long_first, 2) << "the beginning is cut at the left edge";
}

// The plain way to draw a caption, to hold gui::qt::Label's own drawing against.
class DrawTextLabel : public QWidget {
public:
    QString caption;
    QColor colour;
    int alignment = Qt::AlignLeft;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(rect(), alignment | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }
};

// A label lays its caption out once and draws it itself: pixel for pixel
// what drawText draws, in each label's font and size and each alignment, for
// every caption the marquee shows of a line of Latin, Chinese and blanks
// (cut inside a character too), clock-like and odd captions, and after a
// font change.
TEST_F(GuiWindow, LabelsDrawWhatDrawTextDraws) {
    const std::string line = gui::gbk_from_utf8("Vemmora音频工作室 调试声卡 请加QQ 123 456 789") + std::string(12, ' ');
    struct Case {
        const char* label;
        std::string caption;  // GBK, as the handlers give it
    };
    std::vector<Case> cases;
    for (std::size_t n = 0; n <= line.size(); ++n) cases.push_back({"标签2", line.substr(0, n)});
    for (const char* label : {"标签1", "标签2", "标签3"})
        for (const char* caption :
             {"2026年12月18日 14时05分09秒", "", "a\tb\nc\rd", "&&x &y", "宽宽宽宽宽宽宽宽宽宽宽宽宽宽宽宽宽宽宽宽"})
            cases.push_back({label, gui::gbk_from_utf8(caption)});

    DrawTextLabel reference;
    int hue = 0;
    for (const Case& c : cases) {
        auto* label = dynamic_cast<gui::qt::Label*>(widget(c.label));
        ASSERT_NE(label, nullptr);
        reference.resize(label->size());
        reference.setFont(label->font());
        reference.setPalette(label->palette());
        reference.caption = gui::qt::qt_text(c.caption);
        for (const auto& [align, alignment] :
             {std::pair{gui::Align::Left, int(Qt::AlignLeft)}, std::pair{gui::Align::Centre, int(Qt::AlignHCenter)},
              std::pair{gui::Align::Right, int(Qt::AlignRight)}}) {
            SCOPED_TRACE(std::string(c.label) + " \"" + reference.caption.toStdString() + "\" align " +
                         std::to_string(alignment));
            reference.colour = QColor::fromHsv(hue = (hue + 37) % 360, 255, 200);
            reference.alignment = alignment;
            label->set_caption(c.caption);
            label->set_text_colour(gui::rgb(reference.colour.red(), reference.colour.green(), reference.colour.blue()));
            label->set_alignment(align);
            ASSERT_EQ(label->grab().toImage(), reference.grab().toImage());
        }
    }

    auto* advert = dynamic_cast<gui::qt::Label*>(widget("标签2"));
    QFont other = advert->font();
    other.setPixelSize(31);
    advert->setFont(other);
    reference.resize(advert->size());
    reference.setFont(other);
    reference.caption = advert->caption();
    reference.colour = advert->colour();
    EXPECT_EQ(advert->grab().toImage(), reference.grab().toImage()) << "laid out again in the new font";
}

// The caption's pixels blend RGB(128,128,128) into the background: all
// neutral grey, none darker than the caption colour, the darkest close to it.
TEST_F(GuiWindow, GroupBoxCaptionIsGreyAndCentred) {
    const QImage image = window_->grab().toImage();
    const QRgb background = image.pixel(2, 2);
    int first = image.width(), last = -1, darkest = 255;
    for (int y = 0; y < 16; ++y) {
        int marked = 0;
        for (int x = 0; x < image.width(); ++x) marked += image.pixel(x, y) != background;
        if (marked > image.width() / 2) continue;      // the frame line's row
        for (int x = 4; x < image.width() - 4; ++x) {  // clear of the frame's left line
            const QRgb pixel = image.pixel(x, y);
            if (pixel == background) continue;
            EXPECT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel)) << x << "," << y;
            darkest = std::min(darkest, qRed(pixel));
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    EXPECT_GE(darkest, 128);
    EXPECT_LE(darkest, 176);
    // The box spans client x −1 to 582, so its centre is at 291.
    EXPECT_NEAR((first + last) / 2.0, 291, 2);
    EXPECT_GT(last - first, 48) << "four characters of 16 px";
}

TEST_F(GuiWindow, VisualStyleOutlinesButtonsInDarkGreen) {
    gui::use_visual_style(2);
    const QImage image = window_->grab().toImage();
    // 按钮2 covers client x 63 to 126, y 16 to 39.
    EXPECT_EQ(image.pixel(94, 16), gui::qt::kXpButtonOutline);
    EXPECT_EQ(image.pixel(63, 28), gui::qt::kXpButtonOutline);
    EXPECT_EQ(image.pixel(126, 28), gui::qt::kXpButtonOutline);
    EXPECT_NE(image.pixel(94, 28), gui::qt::kXpButtonOutline) << "the face is not the outline";
}

TEST_F(GuiWindow, HyperlinkColourFollowsThePointer) {
    QWidget* box = widget("超级链接框2");
    auto has_colour = [&](QRgb colour) { return shows_colour(box, colour); };
    const QRgb over = qRgb(128, 160, 128), normal = qRgb(192, 192, 192);
    EXPECT_TRUE(has_colour(normal));
    QTest::mouseMove(window_->windowHandle(), QPoint(300, 450));  // the pointer comes from elsewhere in the window
    QTest::mouseMove(window_->windowHandle(), box->mapTo(window_.data(), box->rect().center()));
    EXPECT_TRUE(dynamic_cast<gui::qt::HyperlinkBox*>(box)->pointed_at());
    EXPECT_EQ(QWidget::mouseGrabber(), box) << "captures the mouse while over it";
    EXPECT_TRUE(has_colour(over));
    EXPECT_FALSE(has_colour(normal));
    QTest::mouseMove(window_->windowHandle(), QPoint(300, 450));
    EXPECT_FALSE(dynamic_cast<gui::qt::HyperlinkBox*>(box)->pointed_at());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(has_colour(normal));
    EXPECT_FALSE(has_colour(over));
}

// The period rule: negative counts as 0, an equal period changes nothing,
// any other stops the timer and restarts it when above 0.
TEST(GuiTimer, PeriodRule) {
    struct Case {
        int from, to;
        int period;
        bool active, restarted;
    };
    const Case cases[] = {
        {0, 150, 150, true, true},   {60000, 60000, 60000, true, false}, {60000, 60001, 60001, true, true},
        {60000, 0, 0, false, false}, {60000, -5, 0, false, false},       {0, -5, 0, false, false},
        {0, 0, 0, false, false},
    };
    std::vector<std::unique_ptr<gui::qt::ControlTimer>> timers;
    for (const Case& c : cases) timers.push_back(std::make_unique<gui::qt::ControlTimer>(nullptr, c.from, nullptr));
    QTest::qWait(30);  // so that a restart shows in the remaining time
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        gui::qt::ControlTimer& timer = *timers[i];
        const int before = timer.remainingTime();
        timer.set_period(c.to);
        EXPECT_EQ(timer.period(), c.period);
        EXPECT_EQ(timer.isActive(), c.active);
        if (c.active) {
            EXPECT_EQ(timer.remainingTime() > before, c.restarted);
        }
    }
}

// Task-modal: the main window takes no clicks while the box is open, but
// ticks go on and their handlers run nested inside message_box(). The main
// window owns the box, and has the focus again once it has closed.
TEST_F(GuiWindow, MessageBoxBlocksClicksButNotTicks) {
    gui::use_visual_style(2);
    gui::set_period(board::kMainWindow, board::kMarqueeTimer, 10);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        checked = true;
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("提示"));
        EXPECT_EQ(box->text(), QString::fromUtf8("欢迎您使用【Vemmora音频音效助手】请单击确定按钮"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->parentWidget(), window_.data());
        EXPECT_EQ(box->windowHandle()->transientParent(), window_->windowHandle());
        ASSERT_EQ(box->buttons().size(), 1);
        QAbstractButton* ok = box->buttons().front();
        EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
        EXPECT_NEAR(ok->mapTo(box, ok->rect().center()).x(), box->width() / 2, 2) << "the button sits in the middle";
        EXPECT_TRUE(QTest::qWaitFor([] { return g_marquee_ticks >= 2; }, 5000)) << "ticks go on";
        click(widget("按钮2"));
        EXPECT_TRUE(g_played.empty()) << "the window takes no clicks";
        const QImage face = ok->grab().toImage();
        EXPECT_EQ(face.pixel(face.width() / 2, 0), gui::qt::kXpButtonOutline) << "the box's button has the look too";
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    gui::message_box(gui::gbk_from_utf8("提示"), gui::gbk_from_utf8("欢迎您使用【Vemmora音频音效助手】请单击确定按钮"));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_)) << "the focus goes back to the board";
}

TEST(GuiIcon, TileWithRimAndLetters) {
    const QImage icon = gui::qt::app_icon_image();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "softened corners";
    EXPECT_EQ(qAlpha(icon.pixel(16, 28)), 255);
    int white = 0;
    for (int x = 0; x < 32; ++x)
        if (icon.pixel(x, 16) == qRgb(255, 255, 255)) ++white;
    EXPECT_GT(white, 2) << "the letters cross the middle";
    const QColor body = icon.pixelColor(16, 26);
    EXPECT_LT(body.lightness(), 90) << "dark grey-green";
    EXPECT_GT(body.green(), body.red());
}

// The desktop's icon sizes are the window's drawing scaled: brought to a
// common size, each looks like the 32-pixel icon, apart from edge smoothing
// (a mean difference of 3-11 per channel; the drawing left unscaled on a
// larger or smaller image differs by 65 and more).
TEST(GuiIcon, OtherSizesAreTheSameDrawing) {
    const auto smooth = [](const QImage& image, int side) {
        return image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    for (int size : {16, 48, 256}) {
        const QImage scaled = gui::qt::app_icon_image(size);
        ASSERT_EQ(scaled.size(), QSize(size, size));
        EXPECT_EQ(scaled.format(), QImage::Format_ARGB32);
        const int side = std::min(size, 32);
        const QImage a = smooth(gui::qt::app_icon_image(), side), b = smooth(scaled, side);
        double difference = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                difference += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                              std::abs(p.blue() - q.blue()) + std::abs(p.alpha() - q.alpha());
            }
        EXPECT_LT(difference / (side * side * 4), 25.0) << size << " pixels: mean difference per channel";
    }
}

}  // namespace

int main(int argc, char** argv) { return test::run_window_tests(argc, argv); }
