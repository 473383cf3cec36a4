#include "gui/qt/label.h"

#include "gui/qt/qt_conversions.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QTextLine>

#include <utility>

namespace gui::qt {

namespace {

// drawText on one line lays text out as if there were no width limit.
constexpr qreal kUnlimitedWidth = 0x01000000;

}  // namespace

Label::Label(QWidget* parent, const QString& caption, QColor colour, Align align)
    : QWidget(parent), caption_(caption), colour_(colour), align_(align) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // it fills every pixel itself
}

void Label::set_caption(std::string_view gbk_caption) { show_caption(qt_text(gbk_caption)); }

void Label::show_caption(const QString& caption) {
    if (caption == caption_) return;
    const QString before = std::exchange(caption_, caption);
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent name(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        QAccessibleTextUpdateEvent text(this, 0, before, caption_);
        QAccessible::updateAccessibility(&text);
    }
}

void Label::set_text_colour(Colour text_colour) {
    const QColor colour = qt_colour(text_colour);
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void Label::set_alignment(Align align) {
    if (align == align_) return;
    align_ = align;
    update();
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) layouts_.clear();
    QWidget::changeEvent(event);
}

// The layout drawText makes for one line: line breaks and tabs as blanks,
// left to right like every window here, the line at the origin.
QTextLayout* Label::lay_out(const QFont& font) const {
    QString text = caption_;
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    auto* layout = new QTextLayout(text, font);
    layout->setCacheEnabled(true);  // keeps the shaped glyphs for the next paints
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(kUnlimitedWidth);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (caption_.isEmpty()) return;
    painter.setFont(font());
    painter.setPen(colour_);
    QTextLayout* layout = layouts_.object(caption_);
    if (layout == nullptr) {
        layout = lay_out(painter.font());
        layouts_.insert(caption_, layout);  // the cache owns it; it stays until the next insert at least
    }

    // Placed as drawText places it: centred on the line's unrounded height,
    // aligned by its advance, clipped to the label only when its natural
    // width overflows.
    const QTextLine line = layout->lineAt(0);
    const QRectF area(rect());
    auto left_for = [&](qreal width) {
        if (align_ == Align::Centre) return (area.width() - width) / 2;
        if (align_ == Align::Right) return area.width() - width;
        return qreal(0);
    };
    const qreal height = line.ascent() + line.descent();
    const qreal top = (area.height() - height) / 2;
    const qreal left = left_for(line.horizontalAdvance());
    const QRectF bounds(area.x() + left_for(line.naturalTextWidth()), area.y() + top, line.naturalTextWidth(), height);
    if (!area.contains(bounds)) painter.setClipRect(area, Qt::IntersectClip);
    line.draw(&painter, QPointF(area.x() + left, area.y() + top));
}

}  // namespace gui::qt
