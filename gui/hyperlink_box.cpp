#include "gui/hyperlink_box.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QUrl>

namespace gui {

namespace {

// The desktop's default web browser: the first of $BROWSER's programs, else
// Debian's alternative for it. Started directly with the address as its one
// argument, never through a shell, so nothing in the address is interpreted.
bool open_in_browser(const QString& address) {
    QString browser = qEnvironmentVariable("BROWSER").section(QLatin1Char(':'), 0, 0);
    if (browser.isEmpty()) browser = QStringLiteral("x-www-browser");
    return QProcess::startDetached(browser, {address});
}

}  // namespace

HyperlinkBox::HyperlinkBox(QWidget* parent, const QString& caption, const QString& address, Colours colours)
    : QWidget(parent), caption_(caption), address_(address), colours_(colours) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

void HyperlinkBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    painter.setPen(pointed_at_ ? colours_.over : visited_ ? colours_.visited : colours_.normal);
    // Plain drawText shows an ampersand as itself.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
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

void HyperlinkBox::point_at() {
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
    visited_ = QDesktopServices::openUrl(QUrl(address_)) || open_in_browser(address_);
    update();
}

}  // namespace gui
