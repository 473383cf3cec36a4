// The GUI runtime over Qt 6 Widgets. The settings, the random integers and
// the exit routine are the same for both runtimes (gui/shared/); this file
// holds what Qt does its own way.
//
// Threads: everything here runs on the GUI thread, the one that called
// start(); handlers run on it one at a time, nested only inside a message
// box's own loop. So no lock guards anything: the application, the style
// and the window pointer below are touched by that thread alone.
#include "gui/runtime.h"
#include "gui/own_sound_controls.h"

#include "gui/qt/accessibility.h"
#include "gui/qt/app_icon.h"
#include "gui/qt/application_start.h"
#include "gui/qt/board_style.h"
#include "gui/qt/held_keys.h"
#include "gui/qt/main_window.h"
#include "gui/qt/qt_conversions.h"
#include "gui/qt/window_fonts.h"
#include "gui/shared/fatal_error.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <vector>

namespace gui {

namespace {

using qt::BoardStyle;
using qt::MainWindow;

// The application start() made, if it made one; run_message_loop() deletes it.
// Not a static owner: destroyed among Qt's own statics at exit, it would
// touch some that are gone.
QApplication* g_application = nullptr;
BoardStyle* g_style = nullptr;  // owned by the application
QPointer<MainWindow> g_window;  // cleared when closing destroys the window
// The threads run_off_gui_thread() started that have not yet handed over.
std::vector<QThread*> g_background;

void show_box(const QString& title, const QString& text) {
    // Owned by the main window: transient for it on X11, its child toplevel
    // on Wayland, so every window manager keeps the box above the board and
    // gives it the focus. Closing the main window meanwhile deletes the box
    // with it, so the box lives on the heap and is watched.
    const QPointer<QMessageBox> box = new QMessageBox(g_window.data());
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(QMessageBox::NoIcon);
    box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    // Blocks input to every other window; its own loop keeps timers ticking.
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    delete box.data();
    // A window manager hands the focus back to the main window; on a bare X
    // server it would stay with the root window, and Esc would go nowhere.
    if (!g_window.isNull()) g_window->activateWindow();
}

}  // namespace

void start() {
    shared::make_running_out_of_memory_fatal();
    if (QApplication::instance() == nullptr) {
        // Qt keeps both for the application's whole life.
        static int argc = 1;
        static char name[] = "sfxboard";
        static char* argv[] = {name, nullptr};
        g_application = qt::start_application(argc, argv);
    }
    // Style and palette are pinned: a desktop theme must not change the look.
    g_style = new BoardStyle;
    QApplication::setStyle(g_style);
    QApplication::setPalette(g_style->standardPalette());
    qt::map_windows_faces();
    QApplication::setFont(qt::font_of(Font{}));  // message boxes use the default GUI font
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(qt::app_icon_image())));
    // The Wayland app id, by which the desktop finds the entry's name and
    // icon whatever the executable is called.
    QGuiApplication::setDesktopFileName(QStringLiteral(SFX_APP_ID));
    qt::install_accessibility();
    qt::press_held_keys_once();
}

void create_window(const WindowDescription& description) {
    g_window = new MainWindow(description);
    g_window->show();
    // A window manager activates a new window itself; without one (a bare X
    // server) keys would go nowhere, Esc included.
    g_window->activateWindow();
    if (description.created != nullptr) description.created();
}

void run_message_loop() {
    if (!g_window.isNull()) QApplication::exec();
    // Work the window started (a sound being decoded) ends before the
    // runtime goes; what it would hand the window has nowhere to go.
    for (QThread* thread : g_background) {
        thread->wait();
        delete thread;
    }
    g_background.clear();
    // The closed window is deleted by a deferred delete the loop may not have
    // reached; the application goes while main() still runs, before any of
    // Qt's own statics are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (g_application != nullptr) {
        g_style = nullptr;  // the application deletes its style
        delete g_application;
        g_application = nullptr;
    }
}

void message_box(std::string_view gbk_title, std::string_view gbk_text) {
    show_box(qt::qt_text(gbk_title), qt::qt_text(gbk_text));
}

void tell(std::string_view utf8_title, std::string_view utf8_text) {
    show_box(QString::fromUtf8(utf8_title.data(), static_cast<qsizetype>(utf8_title.size())),
             QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size())));
}

void set_button_text(std::uint32_t window, std::uint32_t control, std::string_view utf8_caption,
                     std::string_view utf8_tooltip, bool fit) {
    if (g_window.isNull() || g_window->id() != window) return;
    auto* button = qobject_cast<QPushButton*>(g_window->control(control));
    if (button == nullptr) return;
    const QString caption = QString::fromUtf8(utf8_caption.data(), static_cast<qsizetype>(utf8_caption.size()));
    // The margins the style keeps inside a push button, on both sides.
    const int room = button->width() - 2 * g_style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    QString shown = fit ? button->fontMetrics().elidedText(caption, Qt::ElideRight, room) : caption;
    button->setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));  // no mnemonic
    button->setToolTip(QString::fromUtf8(utf8_tooltip.data(), static_cast<qsizetype>(utf8_tooltip.size())));
}

void run_off_gui_thread(std::function<void()> work, std::function<void()> done) {
    QThread* thread = QThread::create(work);
    thread->setObjectName(QStringLiteral("sfxboard-work"));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [thread, done] {
        std::erase(g_background, thread);
        thread->deleteLater();
        QApplication::restoreOverrideCursor();
        done();
    });
    g_background.push_back(thread);
    thread->start();
    if (thread->isRunning() || thread->isFinished()) return;
    // No thread to be had: the work runs here, and hands over as it would.
    std::erase(g_background, thread);
    delete thread;
    QApplication::restoreOverrideCursor();
    work();
    done();
}

LocalTime local_time() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

void use_visual_style(int scheme) {
    if (g_style == nullptr) return;
    g_style->set_scheme(scheme);
    for (QWidget* widget : QApplication::allWidgets()) widget->update();
}

}  // namespace gui
