#include "gui/qt/app_icon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace gui::qt {

QImage app_icon_image(int size) {
    // The drawing is laid out on a 32-pixel grid; other sizes scale it whole,
    // rim and letters included, so every size shows the same picture.
    constexpr int kSize = 32;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / double(kSize), size / double(kSize));

    const QRectF tile(0.5, 0.5, kSize - 1, kSize - 1);
    painter.setPen(QPen(QColor(200, 202, 200), 2));  // the light grey rim
    QLinearGradient body(0, 0, 0, kSize);
    body.setColorAt(0, QColor(88, 104, 92));
    body.setColorAt(1, QColor(42, 54, 46));
    painter.setBrush(body);
    painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 6, 6);

    // The gloss: a light patch fading out downwards across the upper part.
    QLinearGradient gloss(0, 3, 0, 15);
    gloss.setColorAt(0, QColor(255, 255, 255, 150));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gloss);
    painter.drawRoundedRect(QRectF(4, 3, kSize - 8, 12), 5, 5);

    QFont letters(QStringLiteral("DejaVu Sans"));
    letters.setPixelSize(17);
    letters.setBold(true);
    painter.setFont(letters);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(3, 0, 14, kSize), Qt::AlignCenter, QStringLiteral("F"));
    painter.drawText(QRectF(15, 0, 14, kSize), Qt::AlignCenter, QStringLiteral("x"));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace gui::qt
