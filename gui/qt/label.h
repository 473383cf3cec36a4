// A label that draws itself: background, then its caption on one line,
// vertically centred, at the left, in the centre or against the right edge.
// Right-aligned text keeps its end at the right edge, so a caption wider than
// the label loses its beginning, not its end.
//
// The marquee repaints its label every 150 ms, so a paint does as little as
// it can: a caption is laid out (shaped) once and its layout kept, so a
// caption shown again (the marquee's come back every cycle) is only drawn,
// and a setting that changes nothing schedules no repaint. What is drawn is
// pixel for pixel what QPainter::drawText draws for the caption on one line,
// vertically centred.
//
// For assistive technology a label is a label whose name and text are its
// current caption (gui/qt/accessibility.h); a new caption is announced.
#pragma once

#include "gui/shared/window_settings.h"
#include "window_model/window_types.h"

#include <QCache>
#include <QColor>
#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace gui::qt {

class Label : public QWidget, public shared::LabelSettings {
    Q_OBJECT

public:
    Label(QWidget* parent, const QString& caption, QColor colour, Align align);

    void set_caption(std::string_view gbk_caption) override;
    void set_text_colour(Colour colour) override;
    void set_alignment(Align align) override;

    const QString& caption() const { return caption_; }
    QColor colour() const { return colour_; }
    Align align() const { return align_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void show_caption(const QString& caption);
    QTextLayout* lay_out(const QFont& font) const;

    QString caption_;
    QColor colour_;
    Align align_;
    // Layouts of the latest 128 captions, by caption, in the label's font.
    // A marquee cycle shows 116 captions, so from the second cycle on none is
    // shaped again; a clock's captions never come back and only fill it
    // (about 0.2 MB at the most).
    QCache<QString, QTextLayout> layouts_{128};
};

}  // namespace gui::qt
