// The program's one style: Fusion, pinned so the desktop's theme changes
// nothing, with group boxes drawn our way (caption in the palette's
// WindowText, normal weight, placed by the box's alignment). Once the XP-like
// look is switched on, push buttons and group boxes take it: buttons with a
// dark green outline, softened corners and a face shaded by state. In either
// look the control with the keyboard focus shows the dotted focus rectangle
// inside its edge, in every state, whether the focus came by key or click.
#pragma once

#include "gui/qt/qt_conversions.h"
#include "gui/shared/button_look.h"

#include <QProxyStyle>

namespace gui::qt {

class BoardStyle : public QProxyStyle {
public:
    BoardStyle();

    // 2 switches the XP-like look on (its colour scheme 2); other schemes
    // have no look of their own and leave plain Fusion.
    void set_scheme(int scheme);
    bool xp_look() const { return xp_look_; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* data = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;

private:
    void draw_xp_button(const QStyleOption* option, QPainter* painter) const;
    static void draw_focus_rectangle(const QStyleOption* option, QPainter* painter);

    bool xp_look_ = false;
};

// The outline of every push button in the XP-like look.
inline constexpr QRgb kXpButtonOutline = qt_rgb(shared::xp_scheme::kButtonOutline);

}  // namespace gui::qt
