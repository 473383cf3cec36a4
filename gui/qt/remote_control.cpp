// The board's remote control over Qt's D-Bus module.
//
// Threads: Qt's D-Bus thread reads the bus and posts each request to the
// GUI thread, where handleMessage() runs it through the event loop (a
// message box's loop too), one at a time like clicks. The board's side is
// touched by the GUI thread alone, so no lock. The caller's side runs on the
// caller's one thread and blocks until the board answers.
#include "gui/remote_control.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace gui {

namespace {

// The board's own connection, and the caller's, by the names Qt keeps them under.
const QString kBoardConnection = QStringLiteral("sfxboard-board");
const QString kCallerConnection = QStringLiteral("sfxboard-caller");
// A board that does not answer in this time counts as gone: a key press
// must not leave its command hanging.
constexpr int kAnswerWithinMs = 5000;

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kButtonsProperty = QStringLiteral("Buttons");

QString bus_name() { return QStringLiteral(SFX_BUS_NAME); }
QString object_path() { return QLatin1Char('/') + bus_name().replace(QLatin1Char('.'), QLatin1Char('/')); }
QString board_interface() { return bus_name() + QStringLiteral(".Board"); }
QString no_such_button_error() { return bus_name() + QStringLiteral(".Error.NoSuchButton"); }

// The session bus's address: the one the environment names, else the socket
// a systemd user session keeps in the runtime directory. Only local sockets
// count: an address with another transport (tcp, autolaunch) is refused, so
// nothing here reaches the network or starts a bus. Nothing, and `why`
// says so for the user, when there is no such bus.
std::optional<QString> session_bus_address(QString& why) {
    const QString named = QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    if (!named.isEmpty()) {
        for (const QString& entry : named.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!entry.startsWith(QLatin1String("unix:"))) {
                why = QStringLiteral("the session bus address is not a local socket: ") + named;
                return std::nullopt;
            }
        return named;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const QString socket = QString::fromLocal8Bit(runtime ? runtime : "") + QStringLiteral("/bus");
    struct stat status {};
    if (runtime != nullptr && stat(socket.toLocal8Bit().constData(), &status) == 0 && S_ISSOCK(status.st_mode))
        return QStringLiteral("unix:path=") + socket;
    why = QStringLiteral("no session bus: DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus");
    return std::nullopt;
}

// Number → caption of every clip button: the Buttons property, a{is}.
using ButtonCaptions = QMap<int, QString>;

// The board on the bus: one object that answers Play, Stop and the Buttons
// property itself, so every refusal is its own, with a message that names
// what it refused.
class RemoteBoard : public QDBusVirtualObject {
public:
    RemoteBoard(std::vector<RemoteButton> buttons, Handler stop, QObject* parent)
        : QDBusVirtualObject(parent), buttons_(std::move(buttons)), stop_(stop) {
        for (const RemoteButton& b : buttons_) captions_.insert(b.number, QString::fromStdString(b.caption));
    }
    // The name goes with the connection, so the next board in the queue
    // gets it as soon as this one's window has closed.
    ~RemoteBoard() override { QDBusConnection::disconnectFromBus(kBoardConnection); }

    QString introspect(const QString&) const override {
        return QStringLiteral(
                   "<interface name=\"%1\">"
                   "<method name=\"Play\"><arg name=\"button\" type=\"i\" direction=\"in\"/></method>"
                   "<method name=\"Stop\"/>"
                   "<property name=\"Buttons\" type=\"a{is}\" access=\"read\">"
                   "<annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"const\"/>"
                   "</property>"
                   "</interface>")
            .arg(board_interface());
    }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
        QDBusMessage reply;
        if (call.interface() == kPropertiesInterface)
            reply = property(call);
        else if (call.interface().isEmpty() || call.interface() == board_interface())
            reply = board_method(call);
        if (reply.type() == QDBusMessage::InvalidMessage) return false;  // Qt answers the rest (Introspect)
        bus.send(reply);
        return true;
    }

private:
    QDBusMessage board_method(const QDBusMessage& call) {
        if (call.member() == QLatin1String("Play")) {
            if (call.signature() != QLatin1String("i"))
                return invalid_arguments(call, QStringLiteral("Play takes one int32, the button number"));
            return play(call, call.arguments().constFirst().toInt());
        }
        if (call.member() == QLatin1String("Stop")) {
            if (!call.signature().isEmpty()) return invalid_arguments(call, QStringLiteral("Stop takes no arguments"));
            if (stop_ != nullptr) stop_();
            return call.createReply();
        }
        // A call that names no interface may be meant for one Qt answers.
        if (call.interface().isEmpty()) return {};
        return call.createErrorReply(QDBusError::UnknownMethod,
                                     QStringLiteral("no method %1: Play(i) and Stop() are all").arg(call.member()));
    }

    QDBusMessage play(const QDBusMessage& call, int number) const {
        for (const RemoteButton& b : buttons_)
            if (b.number == number && b.click != nullptr) {
                b.click();
                return call.createReply();
            }
        return call.createErrorReply(no_such_button_error(),
                                     QStringLiteral("no clip button %1 (the Buttons property lists them)").arg(number));
    }

    // org.freedesktop.DBus.Properties: Get and GetAll of Buttons; Set refused.
    QDBusMessage property(const QDBusMessage& call) const {
        const QList<QVariant> arguments = call.arguments();
        const QString interface = arguments.isEmpty() ? QString() : arguments.constFirst().toString();
        const QString name = arguments.size() > 1 ? arguments.at(1).toString() : QString();
        const QVariant buttons = QVariant::fromValue(captions_);
        if (interface != board_interface())
            return invalid_arguments(call, QStringLiteral("no interface %1 here").arg(interface));
        if (call.member() == QLatin1String("GetAll") && call.signature() == QLatin1String("s"))
            return call.createReply(QVariantMap{{kButtonsProperty, buttons}});
        if (name != kButtonsProperty) return invalid_arguments(call, QStringLiteral("no property %1").arg(name));
        if (call.member() == QLatin1String("Get") && call.signature() == QLatin1String("ss"))
            return call.createReply(QVariant::fromValue(QDBusVariant(buttons)));
        if (call.member() == QLatin1String("Set"))
            return call.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("Buttons is read-only"));
        return {};
    }

    static QDBusMessage invalid_arguments(const QDBusMessage& call, const QString& why) {
        return call.createErrorReply(QDBusError::InvalidArgs, why);
    }

    std::vector<RemoteButton> buttons_;
    Handler stop_;
    ButtonCaptions captions_;
};

// The board's reply, or the bus's error, as the caller tells the user.
Answer answer_of(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) return {Reply::Done, {}};
    const QString error = reply.errorName();
    if (error == no_such_button_error()) return {Reply::Refused, reply.errorMessage().toStdString()};
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {Reply::Unreachable, "no board is running in this session"};
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return {Reply::Unreachable, "the board in this session did not answer"};
    return {Reply::Unreachable, ("the session bus: " + reply.errorMessage()).toStdString()};
}

// One call to the board that holds the name, and what came of it.
Answer call_board(const QString& method, const QList<QVariant>& arguments) {
    QString why;
    const std::optional<QString> address = session_bus_address(why);
    if (!address) return {Reply::Unreachable, why.toStdString()};
    // Qt's D-Bus wants an application object: its core one, no window, no display.
    static int argc = 1;
    static char name[] = "sfxboard";
    static char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr) application.emplace(argc, argv);

    QDBusMessage reply;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(*address, kCallerConnection);
        if (!bus.isConnected()) {
            reply = QDBusMessage::createError(bus.lastError());
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall(bus_name(), object_path(), board_interface(), method);
            call.setArguments(arguments);
            call.setAutoStartService(false);  // a board that is not running is not started
            reply = bus.call(call, QDBus::Block, kAnswerWithinMs);
        }
    }
    QDBusConnection::disconnectFromBus(kCallerConnection);
    return answer_of(reply);
}

}  // namespace

Offered offer_remote_control(std::vector<RemoteButton> buttons, Handler stop) {
    QString why;
    const std::optional<QString> address = session_bus_address(why);
    if (!address || QCoreApplication::instance() == nullptr) return Offered::NoBus;
    QDBusConnection bus = QDBusConnection::connectToBus(*address, kBoardConnection);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(kBoardConnection);
        return Offered::NoBus;
    }
    qDBusRegisterMetaType<ButtonCaptions>();
    // Owned by the application: the name is given up when the runtime ends.
    auto* board = new RemoteBoard(std::move(buttons), stop, QCoreApplication::instance());
    bus.registerVirtualObject(object_path(), board, QDBusConnection::SingleNode);
    // Queued behind a board that holds the name, this one gets it from the
    // bus when that one ends; nobody may take it from the board that has it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owner = bus.interface()->registerService(
        bus_name(), QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!owner.isValid()) {
        delete board;
        return Offered::NoBus;
    }
    return owner.value() == QDBusConnectionInterface::ServiceRegistered ? Offered::Now : Offered::Queued;
}

Answer ask_board_to_play(int button) { return call_board(QStringLiteral("Play"), {QVariant(button)}); }

Answer ask_board_to_stop() { return call_board(QStringLiteral("Stop"), {}); }

}  // namespace gui
