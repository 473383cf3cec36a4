#include "gui/qt/desktop_opener.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

extern char** environ;

namespace gui::qt {

namespace {

// The desktop's default web browser: the first of $BROWSER's programs, else
// Debian's alternative for it.
bool start_browser(const QString& address) {
    QString browser = qEnvironmentVariable("BROWSER").section(QLatin1Char(':'), 0, 0);
    if (browser.isEmpty()) browser = QStringLiteral("x-www-browser");
    return QProcess::startDetached(browser, {address});
}

// xdg-open with the address; its process id, or -1 when it could not start.
pid_t start_opener(const QString& address) {
    QByteArray argument = address.toUtf8();
    char program[] = "xdg-open";
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = -1;
    return posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Watches one started xdg-open through a descriptor of its process (a
// pidfd), which turns readable when the process ends. Gone with its context,
// it reaps the process if it has ended; one still running is reaped by the
// system once this program has ended.
class OpenerWatch : public QSocketNotifier {
public:
    OpenerWatch(pid_t pid, int pidfd, QObject* context)
        : QSocketNotifier(pidfd, QSocketNotifier::Read, context), pid_(pid) {}
    ~OpenerWatch() override {
        if (!reaped_) waitpid(pid_, nullptr, WNOHANG);
        close(static_cast<int>(socket()));
    }
    OpenerWatch(const OpenerWatch&) = delete;
    OpenerWatch& operator=(const OpenerWatch&) = delete;

    // Reaps the ended process: whether it exited with status 0.
    bool succeeded() {
        int status = 0;
        reaped_ = waitpid(pid_, &status, 0) == pid_;
        return reaped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_;
    bool reaped_ = false;  // then its number may already be another process's
};

}  // namespace

void open_address(const QString& address, QObject* context, std::function<void(bool opened)> outcome) {
    const pid_t pid = start_opener(address);
    if (pid < 0) {
        const bool opened = start_browser(address);
        QTimer::singleShot(0, context, [opened, outcome = std::move(outcome)] { outcome(opened); });
        return;
    }
    // Through syscall(): glibc 2.36's <sys/pidfd.h> does not declare its
    // wrapper for C++.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // A kernel before 5.3 cannot tell the event loop of a child's end:
        // the opener counts as started, as the shell's open does, and a thread
        // of its own reaps it; with no thread to spare the system reaps it
        // once this program has ended.
        try {
            std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        } catch (const std::system_error&) {
        }
        QTimer::singleShot(0, context, [outcome = std::move(outcome)] { outcome(true); });
        return;
    }
    auto* watch = new OpenerWatch(pid, pidfd, context);
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, address, outcome = std::move(outcome)] {
        watch->setEnabled(false);
        const bool opened = watch->succeeded() || start_browser(address);
        watch->deleteLater();
        outcome(opened);
    });
}

}  // namespace gui::qt
