// The main window as Qt widgets, built from a window description. Each
// control's QObject carries its name as objectName, so tests find it. While
// the window exists, the handlers' settings reach its labels and timers
// (gui/shared/window_settings.h).
//
// The keyboard: Tab follows the description's Tab order (Qt's focus chain,
// set apart from creation and stacking); the window watches the keys of the
// controls in it for the arrow keys, which move across the arrow grid, and
// for Return and Enter, which press a focused button as Space does. Held
// down, each of the three presses once (held_keys.h). A clip button that may
// play a sound of the user's has its menu and takes dropped files
// (own_sound_menu.h).
#pragma once

#include "gui/shared/keyboard_focus.h"
#include "gui/shared/window_settings.h"
#include "window_model/window_types.h"

#include <QWidget>

#include <cstdint>
#include <unordered_map>

namespace gui::qt {

class MainWindow : public QWidget, public shared::OpenWindow {
    Q_OBJECT

public:
    explicit MainWindow(const WindowDescription& description);
    ~MainWindow() override;

    std::uint32_t id() const override { return id_; }
    // The control with identifier `id`: a widget or a timer; nullptr if none.
    QObject* control(std::uint32_t id) const;
    shared::LabelSettings* label(std::uint32_t id) const override;
    shared::TimerSettings* timer(std::uint32_t id) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* create(const Control& control);
    void set_up_keyboard(const WindowDescription& description);
    bool arrow_key(QWidget* from, int key);

    std::uint32_t id_;
    std::unordered_map<std::uint32_t, QObject*> controls_;   // owned as Qt children
    std::unordered_map<const QObject*, std::uint32_t> ids_;  // the other way round
    shared::ArrowKeys arrow_keys_;
    OwnSoundHandlers own_sound_;
    std::unordered_map<const QObject*, int> own_sound_buttons_;  // N of 按钮N
};

}  // namespace gui::qt
