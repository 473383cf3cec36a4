/*
 * Turns a clip button's menu requests and file drags into calls of the own-sound handlers.
 * own_sound_event sorts the events: both menu triggers meet in open_menu, which leads on to the
 * file dialog or the restore handler, while a drop goes straight to the choose handler. By either
 * route a file arrives there as the bytes of its name, together with the button's number. Nothing
 * is remembered between events.
 */
#include "gui/qt/own_sound_menu.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <string>

namespace gui::qt {

namespace {

const QString kChoose = QStringLiteral("选择声音文件…");
const QString kRestore = QStringLiteral("恢复原来的声音");
const QString kFilter = QStringLiteral(
    "声音文件 (*.wav *.flac *.ogg *.oga *.opus *.mp3 *.WAV *.FLAC *.OGG *.OPUS *.MP3);;"
    "所有文件 (*)");

// The local file a drag carries, as the bytes of its name: the URL's path
// percent-decoded, so a name that is not UTF-8 keeps its bytes.
std::string dropped_file(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) return {};
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing: "/a%20b%FF.wav" becomes
    // the bytes of "/a b", then 0xFF, then ".wav".
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The standard music location may name a directory that was never created; the dialog then starts
// in the home directory.
QString music_folder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return QDir(music).exists() ? music : QDir::homePath();
}

void choose_file(QPushButton* button, int number, const OwnSoundHandlers& handlers) {
    const QPointer<QPushButton> watched = button;
    const QString file =
        QFileDialog::getOpenFileName(button->window(), QStringLiteral("选择声音文件"), music_folder(), kFilter);
    // The dialog runs an event loop of its own, so the button may be destroyed before it returns;
    // the QPointer is null then and the choice is dropped.
    if (watched.isNull()) return;
    watched->setFocus(Qt::OtherFocusReason);
    // A cancelled dialog returns an empty string, which leaves the current sound as it is.
    if (!file.isEmpty()) handlers.choose(number, QFile::encodeName(file).toStdString());
}

void open_menu(QPushButton* button, int number, const OwnSoundHandlers& handlers, QPoint at) {
    const QPointer<QPushButton> watched = button;
    QMenu menu(button);
    QAction* choose = menu.addAction(kChoose);
    QAction* restore = nullptr;
    if (handlers.has_own_sound != nullptr && handlers.has_own_sound(number)) restore = menu.addAction(kRestore);
    QAction* picked = menu.exec(at);
    if (watched.isNull()) return;
    watched->setFocus(Qt::OtherFocusReason);
    if (picked == choose) choose_file(button, number, handlers);
    // A dismissed menu gives a null `picked`, and `restore` is null when its entry was not
    // offered; without the first test the two nulls would match and restore the sound unasked.
    if (picked != nullptr && picked == restore && handlers.restore != nullptr) handlers.restore(number);
}

}  // namespace

// Without this Qt sends the button no drag or drop events, and own_sound_event would see none.
void accept_dropped_files(QPushButton* button) { button->setAcceptDrops(true); }

bool own_sound_event(QPushButton* button, int number, const OwnSoundHandlers& handlers, QEvent* event) {
    if (handlers.choose == nullptr) return false;
    switch (event->type()) {
    case QEvent::ContextMenu: {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        // From the keyboard, below the button rather than where the pointer is.
        const QPoint at = menu->reason() == QContextMenuEvent::Mouse ? menu->globalPos()
                                                                     : button->mapToGlobal(button->rect().bottomLeft());
        open_menu(button, number, handlers, at);
        return true;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be Shift alone: Ctrl+Shift+F10 is left to the caller, like every
        // other key.
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
        open_menu(button, number, handlers, button->mapToGlobal(button->rect().bottomLeft()));
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves both.
        auto* drag = static_cast<QDropEvent*>(event);
        if (dropped_file(drag->mimeData()).empty()) return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::string file = dropped_file(drop->mimeData());
        if (file.empty()) return false;
        drop->acceptProposedAction();
        button->setFocus(Qt::OtherFocusReason);
        handlers.choose(number, file);
        return true;
    }
    default: return false;
    }
}

}  // namespace gui::qt
