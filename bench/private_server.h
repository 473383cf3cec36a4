// The sound server a benchmark plays into: the one $PULSE_SERVER names, or
// else a private one with a null sink "test", started by one of the tests'
// server scripts (tests/support/pulse_server.sh, tests/support/pipewire_server.sh) in a
// directory of the benchmark's own and stopped again at the end.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// What `command` prints on standard output, run in the shell.
std::string command_output(const std::string& command);

class PrivateServer {
public:
    // Reads --server-script=PATH and --server-dir=DIR from the command line,
    // falling back to the given defaults. Throws std::runtime_error when the
    // server does not start.
    PrivateServer(int argc, char** argv, const std::string& default_script, const std::string& default_dir);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // "PulseAudio 16.1", "PulseAudio (on PipeWire 0.3.65) 15.0.0", as the
    // server names itself.
    const std::string& name() const { return name_; }

    // The server's own processes, whose CPU time counts as the server's;
    // empty for a server we did not start.
    std::vector<pid_t> processes() const;

private:
    std::string script_;
    std::string dir_;
    std::string name_;
};

}  // namespace bench
