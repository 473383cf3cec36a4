// Threads: the filter and its state live on the GUI thread, which alone
// delivers key events and focus changes, so no lock.
#include "gui/qt/held_keys.h"

#include "gui/qt/x11_keyboard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWindow>

#include <cstdint>
#include <map>
#include <optional>

namespace gui::qt {

namespace {

bool presses_a_button(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space; }

// The application's filter: it sees every key event as the window system
// hands it to a window, before any control of that window does.
class HeldKeys : public QObject {
public:
    explicit HeldKeys(QObject* parent) : QObject(parent) {
        x11::on_focus_in(this, [this] { forget_released_keys(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::KeyPress;
        if ((!press && event->type() != QEvent::KeyRelease) || !watched->isWindowType()) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!presses_a_button(key->key())) return false;
        if (!press) {
            down_.erase(key->key());
            return false;
        }
        // A press of a key that is down already is a repeat: taken here.
        return !down_.emplace(key->key(), key->nativeScanCode()).second;
    }

private:
    void forget_released_keys() {
        std::erase_if(down_, [](const auto& key) {
            const std::optional<bool> down = x11::key_down(key.second);
            return down && !*down;  // where there is no server to ask, the key stays down
        });
    }

    std::map<int, std::uint32_t> down_;  // Qt's key → the window system's key code it came with
};

}  // namespace

void press_held_keys_once() {
    x11::ask_for_detectable_auto_repeat();
    qGuiApp->installEventFilter(new HeldKeys(qGuiApp));
}

}  // namespace gui::qt
