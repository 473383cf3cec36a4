// The Pulse engine's mixing thread (libpulse's "threaded-ml") raised as far
// as an ordinary user is allowed: by rtkit where it answers, by its own nice
// limit where one is set, and left alone, without waiting, where neither is.
//
// Run by tests/support/rtkit_bus.sh, which puts the real polkit and rtkit on a
// private system bus. Each case runs in a child that drops to nobody, since
// root may raise any thread itself and would never ask.
#include "audio/output.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kNoNiceLimit[] = "no RLIMIT_NICE to give";

// The tid of this process's libpulse mainloop thread, or 0. The thread that
// asks rtkit is started by it and carries its name until it renames itself,
// so the first one started is taken.
pid_t mixing_thread() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(tasks)) {
        std::string comm;
        std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm") >> comm;
        const pid_t tid = std::atoi(entry->d_name);
        if (comm == "threaded-ml" && (found == 0 || tid < found)) found = tid;
    }
    closedir(tasks);
    return found;
}

// "RR 5 0": policy, real-time priority and nice value of thread `tid`.
std::string scheduling(pid_t tid) {
    sched_param param{};
    const int policy = sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;
    sched_getparam(tid, &param);
    errno = 0;
    const int nice_value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return std::string(policy == SCHED_RR      ? "RR"
                       : policy == SCHED_OTHER ? "OTHER"
                                               : "?") +
           " " + std::to_string(param.sched_priority) + " " + std::to_string(nice_value);
}

struct Case {
    const char* what;
    bool broker_reachable;
    rlim_t nice_limit;  // RLIMIT_NICE before dropping to nobody; 0 leaves Debian's default
    const char* expected;
};

// In a child as nobody: starts the engine and reports its mixing thread's
// scheduling once it is `expected`, or after a while if it never becomes so.
std::string scheduling_as_nobody(const Case& c) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        if (c.nice_limit > 0) {
            // Raising a hard limit takes CAP_SYS_RESOURCE, which a container may withhold.
            const rlimit limit{c.nice_limit, c.nice_limit};
            if (setrlimit(RLIMIT_NICE, &limit) != 0) {
                if (write(pipe_ends[1], kNoNiceLimit, sizeof kNoNiceLimit - 1) < 0) _exit(4);
                _exit(0);
            }
        }
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(3);
        if (!c.broker_reachable) setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        // No sound server: the engine and its mainloop thread start all the same.
        setenv("PULSE_SERVER", "unix:/nonexistent/native", 1);

        audio::device_count();
        std::string seen;
        pid_t tid = 0;
        test::eventually([&] { return (tid = mixing_thread()) != 0; }, std::chrono::seconds(5));
        if (tid == 0) {
            seen += "no mixing thread";
        } else {
            test::eventually([&] { return scheduling(tid) == c.expected; }, std::chrono::seconds(3));
            seen += scheduling(tid);
        }
        if (write(pipe_ends[1], seen.data(), seen.size()) < 0) _exit(4);
        // A full exit: the engine's destructor joins its threads.
        std::exit(0);
    }
    close(pipe_ends[1]);
    std::string seen;
    char buffer[128];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, std::size_t(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) seen += " (child status " + std::to_string(status) + ")";
    return seen;
}

TEST(MixingPriority, RaisedAsFarAsAnOrdinaryUserIsAllowed) {
    ASSERT_NE(getenv("DBUS_SYSTEM_BUS_ADDRESS"), nullptr) << "run me through tests/support/rtkit_bus.sh";
    const Case cases[] = {
        // A desktop user of the active session: rtkit grants real time.
        {"rtkit answers", true, 0, "RR 5 0"},
        // No rtkit, but the user's limits allow nice -11 (RLIMIT_NICE 31 = nice -11 and up).
        {"no rtkit, a nice limit", false, 31, "OTHER 0 -11"},
        // Neither: the thread stays ordinary.
        {"no rtkit, no limit", false, 0, "OTHER 0 0"},
    };
    for (const Case& c : cases) {
        const std::string seen = scheduling_as_nobody(c);
        if (seen == kNoNiceLimit) {
            std::printf("%s: not checked, this machine gives no nice limit\n", c.what);
            continue;
        }
        EXPECT_EQ(seen, c.expected) << c.what;
    }
}

}  // namespace
