/*
 * Gives a benchmark a sound server to play into and tells it apart from one that was already
 * there. When PULSE_SERVER is set and not empty, the constructor only asks that server its name;
 * otherwise it runs a script to start one and points PULSE_SERVER at its socket. An empty script_
 * or dir_ marks the first case for the destructor and processes().
 */
#include "bench/private_server.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

std::string option(int argc, char** argv, std::string_view name, const std::string& fallback) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The strict size test keeps arg[name.size()] in range, and the '=' rejects longer names:
        // --server-directory=/x does not match --server-dir. An empty value after '=' is returned
        // as such, not replaced by the fallback.
        if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
            return std::string(arg.substr(name.size() + 1));
    }
    return fallback;
}

std::string server_name() {
    const std::string info = command_output("pactl info 2>/dev/null");
    auto line = [&](std::string_view key) {
        const auto at = info.find(key);
        if (at == std::string::npos) return std::string();
        const auto from = at + key.size();
        // On a last line without a newline, the count is huge and substr stops at the end of the
        // text.
        return info.substr(from, info.find('\n', from) - from);
    };
    return line("Server Name: ") + " " + line("Server Version: ");
}

}  // namespace

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

PrivateServer::PrivateServer(int argc, char** argv, const std::string& default_script, const std::string& default_dir) {
    if (const char* given = std::getenv("PULSE_SERVER"); given && *given) {
        name_ = server_name();
        return;
    }
    script_ = option(argc, argv, "--server-script", default_script);
    // The server's home and socket paths must be absolute.
    dir_ = std::filesystem::absolute(option(argc, argv, "--server-dir", default_dir)).string();
    std::filesystem::create_directories(dir_);
    if (std::system((script_ + " start " + dir_ + " >/dev/null").c_str()) != 0)
        throw std::runtime_error("the server did not start: " + script_ + " start " + dir_);
    // PulseAudio's script puts its socket straight into run/, pipewire-pulse
    // into run/pulse/.
    const std::string socket =
        std::filesystem::exists(dir_ + "/run/native") ? dir_ + "/run/native" : dir_ + "/run/pulse/native";
    // Must come before server_name(), whose pactl finds the server through this variable. The 1
    // replaces a value that is set but empty.
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    name_ = server_name();
}

PrivateServer::~PrivateServer() {
    if (!script_.empty() && std::system((script_ + " stop " + dir_ + " >/dev/null").c_str()) != 0)
        std::fprintf(stderr, "the server in %s did not stop\n", dir_.c_str());
}

// Every pid file the script left, but the keeper's: it is a recording client,
// not part of the server.
std::vector<pid_t> PrivateServer::processes() const {
    std::vector<pid_t> pids;
    if (dir_.empty()) return pids;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        if (entry.path().extension() != ".pid" || entry.path().stem() == "keeper") continue;
        pid_t pid = 0;
        // A file that does not begin with a number is skipped.
        if (std::ifstream(entry.path()) >> pid) pids.push_back(pid);
    }
    return pids;
}

}  // namespace bench
