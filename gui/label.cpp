/*
 * Keeps a caption, colour and alignment and paints them; the setters store the value and call
 * update(), so several changes in a row can share one paint.
 */
#include "gui/label.h"

#include <QPainter>

namespace gui {

Label::Label(QWidget* parent, const QString& caption, QColor colour, Align align)
    : QWidget(parent), caption_(caption), colour_(colour), align_(align) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // it fills every pixel itself
}

void Label::set_caption(const QString& caption) {
    caption_ = caption;
    update();
}

void Label::set_colour(QColor colour) {
    colour_ = colour;
    update();
}

void Label::set_align(Align align) {
    align_ = align;
    update();
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt clears nothing beforehand for an opaque widget, so without this fill the old caption
    // would show through.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    painter.setPen(colour_);
    int horizontal = Qt::AlignLeft;
    if (align_ == Align::Centre) horizontal = Qt::AlignHCenter;
    if (align_ == Align::Right) horizontal = Qt::AlignRight;
    painter.drawText(rect(), horizontal | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

}  // namespace gui
