/*
 * Gives Qt a factory that wraps the runtime's own widgets in objects describing them to assistive
 * technology. When Qt needs a description it calls describe, which picks the wrapper by the
 * object's type. The wrapper keeps no copy of the caption, address or visited flag but asks the
 * widget at each query, so a change shows at the next one. The link's press action goes the other
 * way and calls open() on the box.
 */
#include "gui/qt/accessibility.h"

#include "gui/qt/hyperlink_box.h"
#include "gui/qt/label.h"
#include "gui/qt/main_window.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace gui::qt {

namespace {

class MainWindowAccessible : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(MainWindow* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// A label's caption is read only: its text has no selection and no cursor.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(Label* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? caption() : QAccessibleWidget::text(t);
    }
    // Qt finds the text functions only through this cast; without it a client would get the
    // label's name but no text interface.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The end is exclusive: 2 to 5 gives the three characters at 2, 3 and 4.
    QString text(int start, int end) const override { return caption().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(caption().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    // The cast holds because the constructor takes nothing but a Label.
    const QString& caption() const { return static_cast<const Label*>(object())->caption(); }
};

class HyperlinkAccessible : public QAccessibleWidget {
public:
    explicit HyperlinkAccessible(HyperlinkBox* box) : QAccessibleWidget(box, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return box()->caption();
        if (t == QAccessible::Description) return box()->address();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.traversed = box()->visited();
        return state;
    }
    // Appended to the base's list, so its own actions stay on offer; doAction must handle the name
    // added here.
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }
    void doAction(const QString& action) override {
        if (action == pressAction())
            box()->open();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    HyperlinkBox* box() const { return static_cast<HyperlinkBox*>(object()); }
};

// The class name goes unused, since qobject_cast tests the object itself. A nullptr leaves the
// object to Qt's other factories; a returned wrapper becomes Qt's to delete.
QAccessibleInterface* describe(const QString&, QObject* object) {
    if (auto* window = qobject_cast<MainWindow*>(object)) return new MainWindowAccessible(window);
    if (auto* label = qobject_cast<Label*>(object)) return new LabelAccessible(label);
    if (auto* box = qobject_cast<HyperlinkBox*>(object)) return new HyperlinkAccessible(box);
    return nullptr;
}

}  // namespace

void install_accessibility() { QAccessible::installFactory(describe); }

}  // namespace gui::qt
