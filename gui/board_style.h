// The program's one style: Fusion, pinned so the desktop's theme changes
// nothing, with group boxes drawn our way (caption in the palette's
// WindowText, normal weight, placed by the box's alignment). Once the XP-like
// look is switched on, push buttons and group boxes take it: buttons with a
// dark green outline, softened corners and a face shaded by state.
#pragma once

#include "gui/xp_scheme.h"

#include <QProxyStyle>

namespace gui {

class BoardStyle : public QProxyStyle {
public:
    BoardStyle();

    // 2 switches the XP-like look on (its colour scheme 2); other schemes
    // have no look of their own and leave plain Fusion.
    void set_scheme(int scheme);
    bool xp_look() const { return xp_look_; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* data = nullptr) const override;

private:
    void draw_xp_button(const QStyleOption* option, QPainter* painter) const;

    bool xp_look_ = false;
};

// The outline of every push button in the XP-like look.
inline constexpr QRgb kXpButtonOutline =
    qRgb(red_of(xp_scheme::kButtonOutline), green_of(xp_scheme::kButtonOutline), blue_of(xp_scheme::kButtonOutline));

}  // namespace gui
