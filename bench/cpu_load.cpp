#include "bench/cpu_load.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

BusyCores::BusyCores() {
    const unsigned cores = std::thread::hardware_concurrency();
    for (unsigned i = 0; i < cores; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Only this thread exists in the child: spin and touch nothing.
            volatile unsigned long spins = 0;
            for (;;) spins = spins + 1;
        }
        if (pid > 0) children_.push_back(pid);
    }
}

BusyCores::~BusyCores() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
}

double own_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double cpu_seconds_of(const std::vector<pid_t>& processes) {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (pid_t pid : processes) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The command name in parentheses may hold spaces: count fields from
        // after it. utime and stime are fields 14 and 15, the 12th and 13th
        // after the name.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 0; i < 11; ++i) fields >> field;
        double user = 0, system = 0;
        fields >> user >> system;
        total += (user + system) / tick;
    }
    return total;
}

long resident_bytes() {
    std::ifstream file("/proc/self/statm");
    long pages = 0, resident = 0;
    file >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace bench
