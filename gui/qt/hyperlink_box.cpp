/*
 * Turns pointer, press and key events into calls to point_at(), stop_pointing() and open(), which
 * keep the two flags paintEvent() picks the text colour from. The pointer flag and the mouse
 * capture change together. An attempt to open ends later, in a callback that sets the visited
 * flag, repaints and then signals.
 */
#include "gui/qt/hyperlink_box.h"

#include "gui/qt/desktop_opener.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include <utility>

namespace gui::qt {

namespace {

constexpr int kCaptionFlags = Qt::AlignCenter | Qt::TextSingleLine;  // plain drawText: "&" shows as itself

}  // namespace

HyperlinkBox::HyperlinkBox(QWidget* parent, const QString& caption, const QString& address, Colours colours)
    : QWidget(parent), caption_(caption), address_(address), colours_(colours) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, moves arrive only while a button is down, and the captured pointer could
    // leave unnoticed.
    setMouseTracking(true);
}

void HyperlinkBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    painter.setPen(pointed_at_ ? colours_.over : visited_ ? colours_.visited : colours_.normal);
    painter.drawText(rect(), kCaptionFlags, caption_);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // A 60 × 14 caption gets a 64 × 16 frame, cut where it would pass the box's edge.
        focus.rect = painter.boundingRect(rect(), kCaptionFlags, caption_).adjusted(-2, -1, 2, 1) & rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void HyperlinkBox::enterEvent(QEnterEvent*) { point_at(); }

void HyperlinkBox::leaveEvent(QEvent*) { stop_pointing(); }

// With the capture held, moves outside the box still arrive here: that is
// how the box learns the pointer has left.
void HyperlinkBox::mouseMoveEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()))
        point_at();
    else
        stop_pointing();
}

void HyperlinkBox::mousePressEvent(QMouseEvent* event) {
    // While the box holds the capture a press elsewhere also lands here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void HyperlinkBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) open();  // a key held down opens once
}

void HyperlinkBox::point_at() {
    // Runs on every move inside the box, so only the first one grabs and repaints.
    if (pointed_at_) return;
    pointed_at_ = true;
    grabMouse();
    update();
}

void HyperlinkBox::stop_pointing() {
    if (!pointed_at_) return;
    pointed_at_ = false;
    releaseMouse();
    update();
}

void HyperlinkBox::open() {
    if (address_.isEmpty()) return;
    // If attempt 2 starts before attempt 1 has ended, the outcome of 1 finds attempts_ at 2 and is
    // dropped.
    const int attempt = ++attempts_;
    open_address(address_, this, [this, attempt](bool opened) {
        if (attempt != attempts_) return;
        // A failure after a success clears the mark again.
        const bool changed = std::exchange(visited_, opened) != opened;
        update();
        if (changed && QAccessible::isActive()) {
            QAccessible::State traversed;
            // The bit names the state that changed, whether it went on or off.
            traversed.traversed = true;
            QAccessibleStateChangeEvent event(this, traversed);
            QAccessible::updateAccessibility(&event);
        }
        // Comes last, so a slot that reads visited() gets this outcome.
        emit open_finished(opened);
    });
}

}  // namespace gui::qt
