#include "audio/pulse_out_of_memory.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace audio {

namespace {

// The pool a PulseAudio server shares with each client, at its default size.
constexpr std::size_t kServerPoolBytes = 64u << 20;

// Runs in a signal handler: async-signal-safe calls only.
void on_quit(int signal, siginfo_t* info, void*) {
    if (info->si_code == SI_TKILL && info->si_pid == getpid()) {
        static constexpr char kMessage[] = "sfxboard: out of memory\n";
        [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        _exit(255);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void make_library_out_of_memory_fatal() {
    struct sigaction action {};
    action.sa_sigaction = on_quit;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGQUIT, &action, nullptr);
}

bool room_for_a_server_pool() {
    // Inaccessible and unbacked, yet counted against the address-space limit.
    void* pool = mmap(nullptr, kServerPoolBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pool == MAP_FAILED) return false;
    munmap(pool, kServerPoolBytes);
    return true;
}

}  // namespace audio
