// A hyperlink box: a caption that opens an address when the left mouse
// button is pressed on it (on the press, not the release). While the pointer
// is over it the box holds the mouse capture and draws in its pointer-over
// colour; otherwise in its visited colour after a successful open, else in
// its normal colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace gui {

class HyperlinkBox : public QWidget {
public:
    struct Colours {
        QColor normal, visited, over;
    };
    HyperlinkBox(QWidget* parent, const QString& caption, const QString& address, Colours colours);

    bool pointed_at() const { return pointed_at_; }
    bool visited() const { return visited_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void point_at();
    void stop_pointing();
    void open();

    QString caption_;
    QString address_;  // used exactly as given
    Colours colours_;
    bool pointed_at_ = false;
    bool visited_ = false;  // the latest attempt to open succeeded
};

}  // namespace gui
