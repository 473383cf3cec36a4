// A label that draws itself: background, then its caption on one line,
// vertically centred, at the left, in the centre or against the right edge.
// Right-aligned text keeps its end at the right edge, so a caption wider than
// the label loses its beginning, not its end.
#pragma once

#include "gui/window_description.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace gui {

class Label : public QWidget {
public:
    Label(QWidget* parent, const QString& caption, QColor colour, Align align);

    void set_caption(const QString& caption);
    void set_colour(QColor colour);
    void set_align(Align align);

    const QString& caption() const { return caption_; }
    QColor colour() const { return colour_; }
    Align align() const { return align_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor colour_;
    Align align_;
};

}  // namespace gui
