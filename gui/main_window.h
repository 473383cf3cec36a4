// The main window as Qt widgets, built from a window description. Each
// control's QObject carries its name as objectName, so tests find it.
#pragma once

#include "gui/window_description.h"

#include <QWidget>

#include <cstdint>
#include <unordered_map>

namespace gui {

class MainWindow : public QWidget {
public:
    explicit MainWindow(const WindowDescription& description);

    std::uint32_t id() const { return id_; }
    // The control with identifier `id`: a widget or a timer; nullptr if none.
    QObject* control(std::uint32_t id) const;

private:
    QObject* create(const Control& control);

    std::uint32_t id_;
    std::unordered_map<std::uint32_t, QObject*> controls_;  // owned as Qt children
};

}  // namespace gui
