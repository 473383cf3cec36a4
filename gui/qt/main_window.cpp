#include "gui/qt/main_window.h"

#include "gui/qt/app_icon.h"
#include "gui/qt/control_timer.h"
#include "gui/qt/hyperlink_box.h"
#include "gui/qt/label.h"
#include "gui/qt/own_sound_menu.h"
#include "gui/qt/qt_conversions.h"
#include "gui/qt/window_fonts.h"
#include "gui/shared/fatal_error.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <string>

namespace gui::qt {

namespace {

// The client area is what a Windows XP fixed single frame (3-pixel border on
// each side, 26-pixel caption bar) leaves of the 579 × 520 outer size:
// 579 − 2 × 3 = 573 wide, 520 − 26 − 2 × 3 = 488 high, whatever decoration
// the window manager then adds around it.
constexpr int kFrameBorder = 3, kCaptionBar = 26;

[[noreturn]] void cannot_build(const char* why, const Control& control) {
    shared::fatal_error(std::string("cannot build the window: ") + why + " (" + control.name + ")");
}

}  // namespace

MainWindow::MainWindow(const WindowDescription& description)
    : id_(description.id), arrow_keys_(description.arrow_grid), own_sound_(description.own_sound) {
    setAttribute(Qt::WA_DeleteOnClose);  // closing destroys the window and all its controls
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(qt_text(description.title));
    setWindowIcon(QIcon(QPixmap::fromImage(app_icon_image())));
    setFixedSize(description.outer_width - 2 * kFrameBorder, description.outer_height - kCaptionBar - 2 * kFrameBorder);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.left() + (screen.width() - description.outer_width) / 2,
         screen.top() + (screen.height() - description.outer_height) / 2);
    // Esc does what the close box does: close() sends the same close event.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // A parent may come later in the list than its children (分组框1 after
    // its buttons), so parents are attached once every control exists.
    for (const Control& control : description.controls) {
        if (controls_.contains(control.id)) cannot_build("identifier used twice", control);
        controls_[control.id] = create(control);
        ids_[controls_[control.id]] = control.id;
    }
    for (const Control& control : description.controls) {
        if (control.kind == Kind::Timer) continue;
        QWidget* parent = this;
        if (control.parent != id_) {
            parent = qobject_cast<QWidget*>(this->control(control.parent));
            if (parent == nullptr) cannot_build("no such parent", control);
        }
        auto* widget = static_cast<QWidget*>(controls_[control.id]);
        widget->setParent(parent);
        widget->setGeometry(control.left, control.top, control.width, control.height);
    }
    // Lowering each in list order leaves the first listed on top of its siblings.
    for (const Control& control : description.controls)
        if (control.kind != Kind::Timer) static_cast<QWidget*>(controls_[control.id])->lower();
    set_up_keyboard(description);
    shared::set_open_window(this);
}

void MainWindow::set_up_keyboard(const WindowDescription& description) {
    QWidget* previous = nullptr;
    for (std::uint32_t id : description.tab_order) {
        auto* widget = qobject_cast<QWidget*>(control(id));
        if (widget == nullptr) shared::fatal_error("cannot build the window: the Tab order names no such control");
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(this);
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
    // Taken by the window's first activation.
    if (auto* first = qobject_cast<QWidget*>(control(description.first_focus))) first->setFocus();
}

MainWindow::~MainWindow() { shared::forget_window(this); }

QObject* MainWindow::control(std::uint32_t id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

shared::LabelSettings* MainWindow::label(std::uint32_t id) const { return qobject_cast<Label*>(control(id)); }

shared::TimerSettings* MainWindow::timer(std::uint32_t id) const { return dynamic_cast<ControlTimer*>(control(id)); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (const auto own = own_sound_buttons_.find(watched); own != own_sound_buttons_.end())
        if (own_sound_event(static_cast<QPushButton*>(watched), own->second, own_sound_, event)) return true;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Taken here whatever happens, so a button never walks the Tab order.
        return arrow_key(static_cast<QWidget*>(watched), key->key());
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            // Held down, the key presses once, as Space does: its repeats
            // are taken before they reach the window (held_keys.h), and
            // those Qt marks as repeats here.
            if (!key->isAutoRepeat()) button->click();
            return true;
        }
        return false;
    default: return false;
    }
}

bool MainWindow::arrow_key(QWidget* from, int key) {
    using shared::Arrow;
    const Arrow arrow = key == Qt::Key_Left    ? Arrow::Left
                        : key == Qt::Key_Right ? Arrow::Right
                        : key == Qt::Key_Up    ? Arrow::Up
                                               : Arrow::Down;
    const auto found = ids_.find(from);
    if (found == ids_.end()) return true;
    if (auto* to = qobject_cast<QWidget*>(control(arrow_keys_.move(found->second, arrow))))
        to->setFocus(Qt::TabFocusReason);
    return true;
}

QObject* MainWindow::create(const Control& control) {
    const QString caption = qt_text(control.caption);
    QObject* object = nullptr;
    QWidget* widget = nullptr;
    switch (control.kind) {
    case Kind::Timer: object = new ControlTimer(this, control.period_ms, control.handler); break;
    case Kind::GroupBox: {
        auto* box = new QGroupBox(caption);
        box->setAlignment(Qt::AlignHCenter);
        // Fusion ignores the style's caption-colour hint; the palette it reads.
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, qt_colour(control.text_colour));
        box->setPalette(palette);
        widget = box;
        break;
    }
    case Kind::Label: widget = new Label(nullptr, caption, qt_colour(control.text_colour), control.align); break;
    case Kind::Button: {
        auto* button = new QPushButton(caption);
        if (control.handler != nullptr) connect(button, &QPushButton::clicked, button, control.handler);
        if (control.own_sound_button != 0 && own_sound_.choose != nullptr) {
            accept_dropped_files(button);
            own_sound_buttons_[button] = control.own_sound_button;
        }
        widget = button;
        break;
    }
    case Kind::HyperLinker:
        widget = new HyperlinkBox(
            nullptr, caption, QString::fromUtf8(control.address),
            {qt_colour(control.text_colour), qt_colour(control.visited_colour), qt_colour(control.over_colour)});
        break;
    }
    if (widget != nullptr) {
        widget->setFont(font_of(control.font));
        object = widget;
    }
    object->setObjectName(QString::fromStdString(control.name));
    return object;
}

}  // namespace gui::qt
