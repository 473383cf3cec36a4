#include "gui/qt/application_start.h"

#include "gui/shared/fatal_error.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <wayland-client-core.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace gui::qt {

namespace {

// The messages while the application is made: a platform that cannot start
// first warns (which display failed, which plugin) and then aborts through
// a fatal message of Qt's. Qt's messages come through its message handler;
// libwayland, under Qt's Wayland plugin, writes its own lines (one when
// XDG_RUNTIME_DIR is unset) through a log handler of its own. Both are held
// here until the start has succeeded or failed, so a failure shows one line
// of ours and a success every message as before, in the order they came.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
    bool from_wayland;  // a line of libwayland's, written as it was
};
// libwayland may log on the Wayland plugin's event thread too.
std::mutex g_held_mutex;
std::vector<HeldMessage> g_held;
bool g_holding = false;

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
    const std::lock_guard lock(g_held_mutex);
    g_held.push_back({type, context.category != nullptr ? context.category : "", text, false});
}

// libwayland's line, held during the start and written to standard error,
// as libwayland itself would, after it.
void wayland_log(const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return;
    std::string line(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    const std::lock_guard lock(g_held_mutex);
    if (g_holding)
        g_held.push_back({QtInfoMsg, "", QString::fromStdString(line), true});
    else
        std::fputs(line.c_str(), stderr);
}

}  // namespace

QApplication* start_application(int& argc, char** argv) {
    wl_log_set_handler_client(wayland_log);
    {
        const std::lock_guard lock(g_held_mutex);
        g_holding = true;
    }
    const QtMessageHandler previous = qInstallMessageHandler(hold_message);
    auto* application = new QApplication(argc, argv);
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(g_held_mutex);
        g_holding = false;
        held.swap(g_held);
    }
    for (const HeldMessage& message : held) {
        if (message.from_wayland) {
            std::fputs(message.text.toStdString().c_str(), stderr);
            continue;
        }
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

}  // namespace gui::qt
