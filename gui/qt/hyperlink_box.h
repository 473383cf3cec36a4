// A hyperlink box: a caption that opens an address when the left mouse
// button is pressed on it (on the press, not the release), or Return, Enter
// or Space while it has the keyboard focus. While the pointer is over it
// the box holds the mouse capture and draws in its pointer-over colour;
// otherwise in its visited colour when the latest attempt to open succeeded,
// else in its normal colour. With the focus it shows the dotted focus
// rectangle around its caption.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace gui::qt {

class HyperlinkBox : public QWidget {
    Q_OBJECT

public:
    struct Colours {
        QColor normal, visited, over;
    };
    HyperlinkBox(QWidget* parent, const QString& caption, const QString& address, Colours colours);

    const QString& caption() const { return caption_; }
    const QString& address() const { return address_; }
    bool pointed_at() const { return pointed_at_; }
    bool visited() const { return visited_; }
    // Hands the address to the desktop (gui/qt/desktop_opener.h); the outcome
    // comes later, sets the visited mark and is signalled. An empty address
    // opens nothing.
    void open();

signals:
    // The latest attempt to open has come to its end.
    void open_finished(bool opened);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void point_at();
    void stop_pointing();

    QString caption_;
    QString address_;  // used exactly as given
    Colours colours_;
    bool pointed_at_ = false;
    bool visited_ = false;  // the latest attempt to open succeeded
    int attempts_ = 0;      // so that only the latest attempt's outcome counts
};

}  // namespace gui::qt
