// Processor load for the benchmarks: making every core busy, and reading how
// much CPU time and memory a process has used.
#pragma once

#include <sys/types.h>
#include <vector>

namespace bench {

// One spinning child process per core for as long as it lives, so that the
// player and the server compete for every core as on a loaded desktop.
// Children, not threads: their time stays out of our own CPU figures.
class BusyCores {
public:
    BusyCores();
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

    std::size_t count() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

// User plus system time of this process so far, in seconds.
double own_cpu_seconds();
// The same, summed over other processes, from /proc/<pid>/stat.
double cpu_seconds_of(const std::vector<pid_t>& processes);
// This process's resident memory now, in bytes.
long resident_bytes();

}  // namespace bench
