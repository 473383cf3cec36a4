#include "gui/qt/application_start.h"

#include "gui/shared/fatal_error.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace gui::qt {

namespace {

// Qt's messages while the application is made: a platform that cannot start
// first warns (which display failed, which plugin) and then aborts through
// a fatal message. Held here until the start has succeeded or failed, so a
// failure shows one line of ours and a success every message as before.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> g_held;

std::string variable(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? std::string(name) + " is unset" : std::string(name) + "=" + value.toStdString();
}

[[noreturn]] void no_window() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        shared::fatal_error(
            "cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "start it from a desktop session");
    std::string where = variable("DISPLAY") + ", " + variable("WAYLAND_DISPLAY");
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) where += ", " + variable("QT_QPA_PLATFORM");
    shared::fatal_error("cannot open the window: the display does not answer (" + where + ")");
}

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) no_window();
    g_held.push_back({type, context.category != nullptr ? context.category : "", text});
}

}  // namespace

QApplication* start_application(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(hold_message);
    auto* application = new QApplication(argc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    g_held.clear();
    return application;
}

}  // namespace gui::qt
