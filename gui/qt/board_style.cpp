/*
 * Wraps Fusion and overrides what should look different, passing other elements on to it. Qt calls
 * the draw functions with an option holding state, rectangle and palette, and xp_look_, set by
 * set_scheme, chooses between the two looks. For a push button, drawControl lets the base paint
 * first, with the button's panel coming back through drawPrimitive, and then adds the focus
 * rectangle on top. Group boxes are drawn whole in drawComplexControl, frame first and caption
 * last.
 */
#include "gui/qt/board_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace gui::qt {

namespace {

// Colour scheme 2 of the XP-like look (gui/shared/button_look.h) as Qt colours.
namespace xp_scheme = shared::xp_scheme;
const QColor kOutline = qt_colour(xp_scheme::kButtonOutline);
const QColor kOutlineDisabled = qt_colour(xp_scheme::kButtonOutlineDisabled);
const QColor kFaceTop = qt_colour(xp_scheme::kFaceTop), kFaceBottom = qt_colour(xp_scheme::kFaceBottom);
const QColor kPressedTop = qt_colour(xp_scheme::kPressedTop), kPressedBottom = qt_colour(xp_scheme::kPressedBottom);
const QColor kFaceDisabled = qt_colour(xp_scheme::kFaceDisabled);
const QColor kHoverEdge = qt_colour(xp_scheme::kHoverEdge);
const QColor kFocusEdge = qt_colour(xp_scheme::kFocusEdge);
const QColor kGroupFrame = qt_colour(xp_scheme::kGroupFrame);
constexpr qreal kCorner = xp_scheme::kCorner;

}  // namespace

BoardStyle::BoardStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Only stores the choice and asks for no repaint, so a widget already on screen changes when it is
// next drawn.
void BoardStyle::set_scheme(int scheme) { xp_look_ = scheme == 2; }

void BoardStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (xp_look_ && element == PE_PanelButtonCommand) {
        draw_xp_button(option, painter);
        return;
    }
    if (element == PE_FrameFocusRect) {
        draw_focus_rectangle(option, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void BoardStyle::draw_xp_button(const QStyleOption* option, QPainter* painter) const {
    const bool enabled = option->state & State_Enabled;
    // State_On makes a button that is switched on look held down.
    const bool pressed = option->state & (State_Sunken | State_On);
    const bool over = option->state & State_MouseOver;
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // A message box's default button gets the focus edge too, even while the keyboard focus is
    // elsewhere.
    const bool focused = (option->state & State_HasFocus) ||
                         (button != nullptr && (button->features & QStyleOptionButton::DefaultButton));

    // The caller goes on drawing with this painter, so pen, brush and render hint must come back
    // as they were.
    painter->save();
    // Straight edges drawn without antialiasing keep the outline's exact colour.
    painter->setRenderHint(QPainter::Antialiasing, false);
    // A one-pixel outline falls one pixel beyond the rectangle's width and height. For a button 80
    // wide, outer is 79 wide and the outline lands on columns 0 and 79, just inside the button.
    const QRect outer = option->rect.adjusted(0, 0, -1, -1);
    QBrush face(kFaceDisabled);
    if (enabled) {
        QLinearGradient shade(outer.topLeft(), outer.bottomLeft());
        shade.setColorAt(0, pressed ? kPressedTop : kFaceTop);
        shade.setColorAt(1, pressed ? kPressedBottom : kFaceBottom);
        face = QBrush(shade);
    }
    painter->setPen(enabled ? kOutline : kOutlineDisabled);
    painter->setBrush(face);
    painter->drawRoundedRect(outer, kCorner, kCorner);
    if (enabled && !pressed && (over || focused)) {
        // The pen is two wide and centred on the line, hence the uneven adjustment: in a button 80
        // wide the lines at 2 and 78 fill columns 1 to 2 and 77 to 78, right beside the outline.
        // Hover wins over focus.
        painter->setPen(QPen(over ? kHoverEdge : kFocusEdge, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(outer.adjusted(2, 2, -1, -1), kCorner - 1, kCorner - 1);
    }
    painter->restore();
}

// Fusion draws no focus rectangle on a push button: it is added over the
// button, as the system's own buttons draw it.
void BoardStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
    QStyleOptionFocusRect focus;
    // Brings over the button's palette, which draw_focus_rectangle takes its colour from; the
    // rectangle is then replaced by the inset one.
    focus.QStyleOption::operator=(*option);
    focus.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
    drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
}

// The system's dotted focus rectangle: every other pixel of a one-pixel
// edge, from its top left corner on, in the text colour.
void BoardStyle::draw_focus_rectangle(const QStyleOption* option, QPainter* painter) {
    const QRect r = option->rect;
    // Insetting a very small button can leave nothing to draw on.
    if (r.width() < 1 || r.height() < 1) return;
    QPolygon dots;
    // Counted from the rectangle's own corner, so the dots do not shift with its position. In one
    // 10 wide the top row has dots at 0, 2, 4, 6 and 8, and the right column, 9 across, starts one
    // row down.
    const auto on_the_pattern = [&](int x, int y) { return (x - r.left() + y - r.top()) % 2 == 0; };
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y : {r.top(), r.bottom()})
            if (on_the_pattern(x, y)) dots << QPoint(x, y);
    // Starts and stops one row in, because the rows above already hold the corners.
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x : {r.left(), r.right()})
            if (on_the_pattern(x, y)) dots << QPoint(x, y);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is a cosmetic pen: one pixel wide however the painter is scaled.
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 0));
    painter->drawPoints(dots);
    painter->restore();
}

QRect BoardStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    if (element == SE_PushButtonFocusRect)
        return option->rect.adjusted(shared::kFocusInset, shared::kFocusInset, -shared::kFocusInset,
                                     -shared::kFocusInset);
    return QProxyStyle::subElementRect(element, option, widget);
}

// A message box's one button sits in the middle, as on the desktop the board
// was made for.
int BoardStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* data) const {
    if (hint == SH_MessageBox_CenterButtons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

void BoardStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    const QFontMetrics& metrics = option->fontMetrics;
    const int text_width = metrics.horizontalAdvance(box->text);
    // Half a text height down, so the top line runs through the middle of the caption: with text
    // 16 high the frame starts at 8.
    const QRect frame = option->rect.adjusted(0, metrics.height() / 2, -1, -1);
    if (xp_look_) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(kGroupFrame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame, kCorner, kCorner);
    } else {
        // The classic etched line: a dark one with a light one beside it.
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        painter->setPen(option->palette.color(QPalette::Light));
        painter->drawRect(frame.adjusted(1, 1, 0, 0));
    }
    if (!box->text.isEmpty()) {
        int left = option->rect.left() + 8;
        // With a box 200 wide at 0 and text 60 wide, the caption starts at 8 by default, at 70
        // when centred and at 131 when right-aligned.
        if (box->textAlignment & Qt::AlignHCenter) left = option->rect.left() + (option->rect.width() - text_width) / 2;
        if (box->textAlignment & Qt::AlignRight) left = option->rect.right() - 8 - text_width;
        const QRect title(left, option->rect.top(), text_width, metrics.height());
        // Wipes out the frame line behind the caption and two pixels to either side, so it must
        // come after the frame and before the text.
        painter->fillRect(title.adjusted(-2, 0, 2, 0), option->palette.color(QPalette::Window));
        painter->setPen(option->palette.color(QPalette::WindowText));
        painter->drawText(title, Qt::AlignCenter | Qt::TextSingleLine, box->text);
    }
    painter->restore();
}

}  // namespace gui::qt
