// The reference for window_bench.sh: a bare Qt 6 Widgets window that shows
// what the board's window shows, with Qt's own widgets and nothing of the
// board's runtime: the same fixed size, every control's caption at its place
// in the same CJK fonts (the board's window description, with the faces
// mapped as the runtime maps them), the clock rewritten every 999 ms and the
// advert line typed out every 150 ms in changing colours, with the board's
// own texts. Fusion, no XP-like look, no welcome box, no sound. What the
// board costs beyond this is the board's own.
#include "app/advert_line.h"
#include "app/clock_text.h"
#include "app/marquee.h"
#include "board/window_description.h"
#include "gui/qt/qt_conversions.h"
#include "gui/qt/window_fonts.h"

#include <QApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

// A plain widget for each control: push buttons, a group box, and labels for
// the labels and the hyperlink boxes.
QWidget* plain_widget(const gui::Control& control) {
    const QString caption = gui::qt::qt_text(control.caption);
    switch (control.kind) {
    case gui::Kind::Button: return new QPushButton(caption);
    case gui::Kind::GroupBox: return new QGroupBox(caption);
    case gui::Kind::Label:
    case gui::Kind::HyperLinker: {
        auto* label = new QLabel(caption);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case gui::Kind::Timer: return nullptr;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    gui::qt::map_windows_faces();
    // Clip buttons with no handler: the reference plays nothing.
    const gui::WindowDescription description =
        board::window_description({.clip_button = [](int) -> gui::Handler { return nullptr; }});
    QWidget window;
    window.setWindowTitle("bare_qt_window");
    window.setFixedSize(573, 488);
    std::unordered_map<std::uint32_t, QWidget*> widgets;
    for (const gui::Control& control : description.controls)
        if (QWidget* widget = plain_widget(control)) {
            widget->setFont(gui::qt::font_of(control.font));
            widgets[control.id] = widget;
        }
    for (const gui::Control& control : description.controls) {
        const auto widget = widgets.find(control.id);
        if (widget == widgets.end()) continue;
        const auto parent = widgets.find(control.parent);
        widget->second->setParent(parent != widgets.end() ? parent->second : &window);
        widget->second->setGeometry(control.left, control.top, control.width, control.height);
    }
    auto* clock = static_cast<QLabel*>(widgets.at(board::kClockLabel));
    auto* advert = static_cast<QLabel*>(widgets.at(board::kAdvertLabel));
    advert->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    QTimer clock_timer;
    QObject::connect(&clock_timer, &QTimer::timeout, [clock] {
        const QDateTime now = QDateTime::currentDateTime();
        const gui::LocalTime time{now.date().year(), now.date().month(),  now.date().day(),
                                  now.time().hour(), now.time().minute(), now.time().second()};
        clock->setText(gui::qt::qt_text(app::clock_text(time)));
    });
    clock_timer.start(999);
    std::int32_t count = 0;
    int hue = 0;
    QTimer marquee_timer;
    QObject::connect(&marquee_timer, &QTimer::timeout, [&] {
        const app::MarqueeTick tick = app::marquee_tick(app::built_in_advert_line(), count);
        count = tick.count;
        QPalette palette = advert->palette();
        palette.setColor(QPalette::WindowText, QColor::fromHsv(hue = (hue + 37) % 360, 255, 200));
        advert->setPalette(palette);
        advert->setText(gui::qt::qt_text(tick.shown));
    });
    marquee_timer.start(150);
    window.show();
    return app.exec();
}
