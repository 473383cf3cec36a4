// The board's remote control over Qt's D-Bus module.
//
// Threads:
// - Qt's D-Bus thread reads the bus and posts each request to the remote
//   control's own thread (the bus thread), where handleMessage() runs. It
//   answers at once whatever needs no GUI thread: bad arguments, a number
//   that is no clip button, a play while every bus voice is taken, a
//   request while too many wait. Where no thread is to be had for it (a
//   limit on the user's threads), the GUI thread does this too.
// - The GUI thread runs the rest from a queue (GuiQueue), one request at a
//   time through its event loop (a message box's loop too), as it runs
//   clicks, and sends the answer.
// - Feeder threads give a voice's place back as its player is released.
// Locks: the queue's mutex guards its lists. The buttons, the stop handler
// and the bus connection are set before the bus thread starts and only read
// after; the count of waiting requests and the places are atomic counts.
// The caller's side runs on the caller's one thread and blocks until the
// board answers.
#include "remote/remote_control.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEvent>
#include <QMap>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
QString error_name(const char* error) { return bus_name() + QStringLiteral(".Error.") + QLatin1String(error); }

// Every refusal of a request that named a clip button, by the error it is
// sent as: the name after ".Error." and the message for the user.
struct Refusal {
    const char* error;
    QString message;
};
const Refusal kBusy{"Busy", QStringLiteral("the board is busy: %1 clips asked for over the session bus are sounding; "
                                           "try again once one has ended")
                                .arg(kBusVoices)};
const Refusal kTooManyWaiting{
    "Busy", QStringLiteral("the board is busy: %1 requests wait for its window; try again").arg(kMostWaiting)};
const Refusal kNoThread{"NoThread", QStringLiteral("the board has no thread to spare for the clip "
                                                   "(a limit on this user's processes?)")};
const Refusal kNoMemory{
    "NoMemory", QStringLiteral("the board has no memory to spare for the clip (a limit on its address space?)")};
const Refusal kRefused{"Refused", QStringLiteral("the board's player refused the clip")};
const Refusal* const kRefusals[] = {&kBusy, &kNoThread, &kNoMemory, &kRefused};

const Refusal& refusal_of(player::Outcome outcome) {
    switch (outcome) {
    case player::Outcome::NoThread: return kNoThread;
    case player::Outcome::NoMemory: return kNoMemory;
    case player::Outcome::Started:
    case player::Outcome::Refused: break;
    }
    return kRefused;
}

bool is_refusal(const QString& error) {
    for (const Refusal* r : kRefusals)
        if (error == error_name(r->error)) return true;
    return false;
}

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

// The places of the voices started over the bus, and the count of other
// requests waiting for the GUI thread. Static: voices still sounding when
// the window closes give their places back after the remote control is
// gone, as the shutdown stop ends them.
constinit player::VoiceLimit g_bus_voices{kBusVoices};
constinit std::atomic<int> g_waiting{0};

// Requests on their way from the bus thread to the GUI thread. Reads (of
// the property) go first: they change nothing and cost little. Plays and
// stops keep their order, so a stop silences every play asked before it.
// The GUI thread runs them for at most kSliceMs at a turn of its event
// loop, so a burst of plays leaves room for input, painting and reads.
class GuiQueue : public QObject {
public:
    using Job = std::function<void()>;
    enum class Kind { Read, Order };

    // On any thread.
    void push(Kind kind, Job job) {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            (kind == Kind::Read ? reads_ : orders_).push_back(std::move(job));
            wake = !woken_;
            woken_ = true;
        }
        if (wake) wake_gui_thread();
    }

protected:
    // On the GUI thread: one turn's slice of the queue.
    void customEvent(QEvent*) override {
        QElapsedTimer slice;
        slice.start();
        for (;;) {
            Job job;
            {
                const std::lock_guard lock(mutex_);
                if (reads_.empty() && orders_.empty()) {
                    woken_ = false;
                    return;
                }
                if (slice.elapsed() >= kSliceMs) break;
                std::deque<Job>& from = reads_.empty() ? orders_ : reads_;
                job = std::move(from.front());
                from.pop_front();
            }
            job();
        }
        wake_gui_thread();
    }

private:
    static constexpr qint64 kSliceMs = 8;

    // The event carries nothing: what is to run waits in the lists.
    void wake_gui_thread() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

    std::mutex mutex_;
    std::deque<Job> reads_, orders_;
    bool woken_ = false;  // a wake-up is on its way, or the GUI thread is at the lists
};

// The board on the bus: one object that answers Play, Stop and the Buttons
// property itself, so every refusal is its own, with a message that names
// what it refused. It lives on the bus thread; what it hands the GUI thread
// runs there through the application's event loop.
class RemoteBoard : public QDBusVirtualObject {
public:
    RemoteBoard(std::vector<RemoteButton> buttons, Handler stop, OwnSoundRequests own, const QDBusConnection& bus,
                GuiQueue& gui)
        : buttons_(std::move(buttons)), stop_(stop), own_(own), bus_(bus), gui_(gui) {
        for (const RemoteButton& b : buttons_) captions_.insert(b.number, QString::fromStdString(b.caption));
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
                   "<interface name=\"%1\">"
                   "<method name=\"Play\"><arg name=\"button\" type=\"i\" direction=\"in\"/></method>"
                   "<method name=\"Stop\"/>"
                   "<method name=\"Assign\"><arg name=\"button\" type=\"i\" direction=\"in\"/>"
                   "<arg name=\"file\" type=\"s\" direction=\"in\"/></method>"
                   "<method name=\"Restore\"><arg name=\"button\" type=\"i\" direction=\"in\"/></method>"
                   "<method name=\"Reload\"/>"
                   "<property name=\"Buttons\" type=\"a{is}\" access=\"read\">"
                   "<annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>"
                   "</property>"
                   "</interface>")
            .arg(board_interface());
    }

    // On the bus thread.
    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
        if (call.interface() == kPropertiesInterface) return on_gui_thread(call, bus);
        if (!call.interface().isEmpty() && call.interface() != board_interface()) return false;
        if (call.member() == QLatin1String("Play")) {
            if (call.signature() != QLatin1String("i"))
                return answer(bus, invalid_arguments(call, QStringLiteral("Play takes one int32, the button number")));
            return play(call, call.arguments().constFirst().toInt(), bus);
        }
        if (call.member() == QLatin1String("Stop")) {
            if (!call.signature().isEmpty())
                return answer(bus, invalid_arguments(call, QStringLiteral("Stop takes no arguments")));
            return on_gui_thread(call, bus);
        }
        if (own_.assign != nullptr && call.member() == QLatin1String("Assign")) {
            if (call.signature() != QLatin1String("is"))
                return answer(bus, invalid_arguments(call, QStringLiteral("Assign takes an int32 and a string: "
                                                                          "the button number and the file")));
            return own_sound(call, call.arguments().constFirst().toInt(), bus);
        }
        if (own_.restore != nullptr && call.member() == QLatin1String("Restore")) {
            if (call.signature() != QLatin1String("i"))
                return answer(bus,
                              invalid_arguments(call, QStringLiteral("Restore takes one int32, the button number")));
            return own_sound(call, call.arguments().constFirst().toInt(), bus);
        }
        if (own_.reload != nullptr && call.member() == QLatin1String("Reload")) {
            if (!call.signature().isEmpty())
                return answer(bus, invalid_arguments(call, QStringLiteral("Reload takes no arguments")));
            return on_gui_thread(call, bus);
        }
        // A call that names no interface may be meant for one Qt answers.
        if (call.interface().isEmpty()) return false;
        return answer(bus, call.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("no method %1: Play(i), Stop(), Assign(is), Restore(i) "
                                                                "and Reload() are all")
                                                     .arg(call.member())));
    }

    // On the GUI thread: what Buttons gives for `number` from now on.
    void set_caption(int number, const QString& caption) {
        if (captions_.contains(number)) captions_[number] = caption;
    }

private:
    static bool answer(const QDBusConnection& bus, const QDBusMessage& reply) {
        bus.send(reply);
        return true;
    }
    static QDBusMessage refused(const QDBusMessage& call, const Refusal& why) {
        return call.createErrorReply(error_name(why.error), why.message);
    }

    // The button is found and its place taken here; the clip starts on the
    // GUI thread.
    bool play(const QDBusMessage& call, int number, const QDBusConnection& bus) {
        const auto found = std::find_if(buttons_.begin(), buttons_.end(),
                                        [&](const RemoteButton& b) { return b.number == number && b.play != nullptr; });
        if (found == buttons_.end())
            return answer(bus, call.createErrorReply(
                                   error_name("NoSuchButton"),
                                   QStringLiteral("no clip button %1 (the Buttons property lists them)").arg(number)));
        std::optional<player::VoicePlace> place = g_bus_voices.take();
        if (!place) return answer(bus, refused(call, kBusy));
        // The place travels with the request, and goes back if it never runs.
        auto held = std::make_shared<player::VoicePlace>(std::move(*place));
        gui_.push(GuiQueue::Kind::Order, [this, call, start = found->play, held] {
            const player::Outcome outcome = start(std::move(*held));
            bus_.send(outcome == player::Outcome::Started ? call.createReply() : refused(call, refusal_of(outcome)));
        });
        return true;
    }

    bool is_clip_button(int number) const {
        return std::any_of(buttons_.begin(), buttons_.end(),
                           [&](const RemoteButton& b) { return b.number == number && b.play != nullptr; });
    }

    // Assign and Restore: the button checked here, the change made from the
    // GUI thread, the answer sent once it is done. They wait as Stop does.
    bool own_sound(const QDBusMessage& call, int number, const QDBusConnection& bus) {
        if (!is_clip_button(number))
            return answer(bus, call.createErrorReply(
                                   error_name("NoSuchButton"),
                                   QStringLiteral("no clip button %1 (the Buttons property lists them)").arg(number)));
        if (g_waiting.fetch_add(1) >= kMostWaiting) {
            --g_waiting;
            return answer(bus, refused(call, kTooManyWaiting));
        }
        gui_.push(GuiQueue::Kind::Order, [this, call, number] {
            --g_waiting;
            const QDBusConnection bus = bus_;
            auto reply = [call, bus](Answer a) {
                bus.send(a.reply == Reply::Done
                             ? call.createReply()
                             : call.createErrorReply(error_name("Refused"), QString::fromStdString(a.message)));
            };
            if (call.member() == QLatin1String("Assign"))
                own_.assign(number, call.arguments().at(1).toString().toStdString(), reply);
            else
                own_.restore(number, reply);
        });
        return true;
    }

    // Stop, Reload and the property: at most kMostWaiting wait for the GUI thread.
    bool on_gui_thread(const QDBusMessage& call, const QDBusConnection& bus) {
        if (g_waiting.fetch_add(1) >= kMostWaiting) {
            --g_waiting;
            return answer(bus, refused(call, kTooManyWaiting));
        }
        const bool read = call.interface() == kPropertiesInterface;
        gui_.push(read ? GuiQueue::Kind::Read : GuiQueue::Kind::Order, [this, call, read] {
            --g_waiting;
            bus_.send(read ? property(call) : ordered(call));
        });
        return true;
    }

    // On the GUI thread.
    QDBusMessage ordered(const QDBusMessage& call) const {
        if (call.member() == QLatin1String("Reload")) {
            own_.reload();
        } else if (stop_ != nullptr) {
            stop_();
        }
        return call.createReply();
    }

    // org.freedesktop.DBus.Properties: Get and GetAll of Buttons; Set
    // refused. On the GUI thread, where the buttons' captions belong.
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
        return call.createErrorReply(QDBusError::UnknownMethod,
                                     QStringLiteral("no method %1 of the properties here").arg(call.member()));
    }

    static QDBusMessage invalid_arguments(const QDBusMessage& call, const QString& why) {
        return call.createErrorReply(QDBusError::InvalidArgs, why);
    }

    const std::vector<RemoteButton> buttons_;
    const Handler stop_;
    const OwnSoundRequests own_;
    const QDBusConnection bus_;
    GuiQueue& gui_;
    ButtonCaptions captions_;  // GUI thread only
};

// The remote control's parts, owned by the application on the GUI thread:
// the queue to the GUI thread, and the board object on its bus thread.
// Going, it takes the object off the bus before the thread ends, so no
// request reaches it half gone, and gives up the name with the connection,
// so the next board in the queue gets it as soon as this one's window has
// closed. Requests still queued go unanswered, their places given back.
class RemoteControl : public QObject {
public:
    RemoteControl(std::vector<RemoteButton> buttons, Handler stop, OwnSoundRequests own, const QDBusConnection& bus,
                  QObject* parent)
        : QObject(parent), board_(std::move(buttons), stop, own, bus, gui_) {
        thread_.setObjectName(QStringLiteral("sfxboard-bus"));
        thread_.start();
        // No thread to be had: the GUI thread answers everything.
        if (thread_.isRunning()) board_.moveToThread(&thread_);
    }
    ~RemoteControl() override {
        if (g_control == this) g_control = nullptr;
        QDBusConnection(kBoardConnection).unregisterObject(object_path());
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(kBoardConnection);
    }

    RemoteBoard* board() { return &board_; }

    // The one the board offers, on the GUI thread.
    static inline RemoteControl* g_control = nullptr;

private:
    GuiQueue gui_;
    RemoteBoard board_;
    QThread thread_;
};

// The board's reply, or the bus's error, as the caller tells the user.
Answer answer_of(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) return {Reply::Done, {}};
    const QString error = reply.errorName();
    if (error == error_name("NoSuchButton")) return {Reply::NoSuchButton, reply.errorMessage().toStdString()};
    if (is_refusal(error)) return {Reply::Refused, reply.errorMessage().toStdString()};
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

Offered offer_remote_control(std::vector<RemoteButton> buttons, Handler stop, OwnSoundRequests own_sounds) {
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
    auto* control = new RemoteControl(std::move(buttons), stop, own_sounds, bus, QCoreApplication::instance());
    bus.registerVirtualObject(object_path(), control->board(), QDBusConnection::SingleNode);
    // Queued behind a board that holds the name, this one gets it from the
    // bus when that one ends; nobody may take it from the board that has it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owner = bus.interface()->registerService(
        bus_name(), QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!owner.isValid()) {
        delete control;
        return Offered::NoBus;
    }
    RemoteControl::g_control = control;
    return owner.value() == QDBusConnectionInterface::ServiceRegistered ? Offered::Now : Offered::Queued;
}

Answer ask_board_to_play(int button) { return call_board(QStringLiteral("Play"), {QVariant(button)}); }

Answer ask_board_to_stop() { return call_board(QStringLiteral("Stop"), {}); }

Answer ask_board_to_reload() { return call_board(QStringLiteral("Reload"), {}); }

void set_remote_caption(int number, const std::string& caption) {
    if (RemoteControl::g_control != nullptr)
        RemoteControl::g_control->board()->set_caption(number, QString::fromStdString(caption));
}

}  // namespace gui
