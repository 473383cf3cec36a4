// What the embedded clip bank costs a started program: resident memory and
// the time from start to the first lookup, against the same program without
// the bank, and the memory that one played clip adds. The bank must cost
// nothing until a clip is played.
//
// Each figure is the median over fresh processes of clip_bank_probe (and
// clip_bank_probe_without_bank): the clock is read here just before the
// probe is spawned, so "start" includes exec, loading and the C++ start-up.
#include "bench/figures.h"
#include "clips/clip_bank.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::int64_t now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Sample {
    double start_ms = 0;
    double resident_mb = 0;
};

// Starts `program` as a probe doing `what` and reads its report.
bool run_probe(const char* program, const char* what, Sample& sample) {
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string started = std::to_string(now_ns());
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(what), const_cast<char*>(started.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char text[128] = {};
    const ssize_t n = spawned == 0 ? ::read(out[0], text, sizeof text - 1) : -1;
    ::close(out[0]);
    int status = 0;
    if (spawned == 0) ::waitpid(pid, &status, 0);
    long long elapsed_ns = 0;
    long resident = 0;
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lld %ld", &elapsed_ns, &resident) != 2)
        return false;
    sample = {double(elapsed_ns) / 1e6, double(resident) / (1024.0 * 1024.0)};
    return true;
}

std::string megabytes(const bench::Spread& s) {
    return bench::format("%.2f MB", s.median) + " (" + bench::format("%.2f", s.min) + "-" +
           bench::format("%.2f", s.max) + ", n=" + std::to_string(s.count) + ")";
}

}  // namespace

int main() {
    constexpr int kRuns = 25;
    const struct {
        const char* figure;
        const char* program;
        const char* what;
    } probes[] = {
        {"without the bank, one lookup", SFX_PROBE_WITHOUT_BANK_PROGRAM, "lookup"},
        {"with the bank, one lookup", SFX_PROBE_PROGRAM, "lookup"},
        {"with the bank, clip 26 (3.6 MB) read", SFX_PROBE_PROGRAM, "play"},
    };
    const std::string bank = bench::format("bank: %.2f MB embedded", double(clips::kBankSize) / (1024.0 * 1024.0));
    for (const auto& p : probes) {
        std::vector<double> start_ms, resident_mb;
        for (int i = 0; i < kRuns; ++i) {
            Sample s;
            if (!run_probe(p.program, p.what, s)) {
                std::fprintf(stderr, "clip_bank_bench: probe %s %s failed\n", p.program, p.what);
                return 1;
            }
            start_ms.push_back(s.start_ms);
            resident_mb.push_back(s.resident_mb);
        }
        bench::row("-", std::string("started program ") + p.figure + ": resident",
                   megabytes(bench::spread(resident_mb)), bank);
        bench::row("-", std::string("started program ") + p.figure + ": start to first lookup",
                   bench::milliseconds(bench::spread(start_ms)));
    }
    return 0;
}
