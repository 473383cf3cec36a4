// A session bus of the test's own (dbus-daemon --session on a socket in a
// fresh folder), so the board's remote control and its callers meet on it
// and never on a desktop's bus; and build/sfxboard's options run as a
// desktop's key binding runs them, with their exit code and what they said.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

// The object a name on the bus serves, as the board's remote control makes
// it: com.example.sfxboard → /com/example/sfxboard.
inline std::string object_path_of(std::string bus_name) {
    for (char& c : bus_name)
        if (c == '.') c = '/';
    return "/" + bus_name;
}

// Who may connect to a SessionBus: the test's own user, as on a desktop, or
// every user, for a program the test runs as another user than itself.
enum class BusUsers { Own, Every };

class SessionBus {
public:
    explicit SessionBus(BusUsers users = BusUsers::Own) {
        char pattern[] = "/tmp/sfx-bus-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        const std::string socket = dir_ + "/bus";
        const std::string config = users == BusUsers::Every ? open_to_every_user() : "--session";
        pid_ = fork();
        if (pid_ == 0) {
            // It says on standard error that it may not raise its file limit.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            const std::string address = "--address=unix:path=" + socket;
            execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nopidfile", address.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        struct stat status {};
        for (int i = 0; i < 500 && stat(socket.c_str(), &status) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (S_ISSOCK(status.st_mode)) address_ = "unix:path=" + socket;
    }
    ~SessionBus() {
        if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS; empty when the bus did not start.
    const std::string& address() const { return address_; }
    // The folder whose "bus" is the socket, as $XDG_RUNTIME_DIR/bus.
    const std::string& dir() const { return dir_; }

private:
    // A session bus's rules with every user let in (dbus-daemon lets only
    // its own user connect unless told otherwise), and the folder opened to
    // them: dbus-daemon's option for that configuration.
    std::string open_to_every_user() const {
        const std::string file = dir_ + "/every-user.conf";
        std::ofstream(file) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:path="
                            << dir_
                            << "/bus</listen><auth>EXTERNAL</auth>\n"
                               "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
                               "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
        chmod(dir_.c_str(), 0755);
        return "--config-file=" + file;
    }

    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
};

// One run of a program: its exit code (128 + signal when killed), what it
// wrote to standard output and to standard error, and how long it took.
struct Run {
    int code = -1;
    std::string out, err;
    std::chrono::steady_clock::duration took{};
};

// Environment changes for one run: NAME and value, or NAME and nothing to
// leave it unset.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// The environment of this process with `changes` applied, as "NAME=value".
inline std::vector<std::string> environment_with(const Environment& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool changed = false;
        for (const auto& change : changes) changed = changed || change.first == name;
        if (!changed) result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

// Runs `argv` with `environment` applied and waits for its end; safe from
// any thread, since the child only execs. Output is read after the end:
// these programs write a few lines at most.
inline Run run(const std::vector<std::string>& argv, const Environment& environment = {}) {
    const std::vector<std::string> variables = environment_with(environment);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    Run result;
    result.took = std::chrono::steady_clock::now() - started;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_all(out[0]);
    result.err = read_all(err[0]);
    return result;
}

}  // namespace test
