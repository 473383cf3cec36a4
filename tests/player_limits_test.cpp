// The clip player at the edges of the system: no thread to be had (a limit
// on the user's processes, which any other program of the same user can
// use up), no address space left, and one very long sound. Each refused
// click gives 0 and leaves nothing behind, nothing escapes the play command,
// the next click after the limit is lifted plays, and a long sound's memory
// goes back once it has ended.
//
// The limit cases run in a child process of their own, so the limits they
// set (and, as root, the ordinary user the child becomes to be bound by
// them) stay there. The child starts from a process with no threads and
// reports its failed checks through a pipe; a child that ends by a signal
// (an escaped exception ends in SIGABRT) fails the test.
#include "audio/fake_output.h"
#include "player/commands.h"
#include "player/host.h"
#include "player/sample_copies.h"
#include "support/eventually.h"
#include "support/riff_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test::Bytes;

// The failed checks of a child, one a line; "skip: why" when the limit could
// not be set there.
class Report {
public:
    // `what` stays a literal until it fails: a check made under a memory
    // limit must not allocate a string of its own.
    void check(bool holds, const char* what) {
        if (!holds) text_.append(what).append("\n");
    }
    void skip(const std::string& why) { text_ = "skip: " + why; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Runs `body` in a child process: what it reported, or how it ended.
std::string in_child(const std::function<void(Report&)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Report report;
        body(report);
        const std::string& text = report.text();
        ssize_t ignored = write(fds[1], text.data(), text.size());
        (void)ignored;
        // No destructors: the output layer's threads end with the process.
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) text += "the child ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
    return text;
}

#define EXPECT_CHILD_PASSES(text)                                   \
    do {                                                            \
        const std::string report = (text);                          \
        if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report; \
        EXPECT_EQ(report, "");                                      \
    } while (0)

const Bytes kWav = test::byte_set(test::wav(test::pcm(2, 11025, 16), test::pattern(1000)));

int play(const Bytes& set = kWav) { return player::play(player::ByteSet{set}); }

// The same sound from a bounded caller: what came of it, and whether its
// place was given back at once, as a refused request's must be.
player::Outcome play_bounded(const Bytes& set = kWav) {
    player::VoiceLimit limit(1);
    const player::Outcome outcome = player::play_in_place(player::ByteSet{set}, *limit.take());
    return outcome == player::Outcome::Started || limit.held() == 0 ? outcome : player::Outcome::Started;
}

// A "kB" line of /proc/self/status: "VmSize" (address space) or "VmRSS"
// (resident now).
long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own allocators end the process when they cannot map
// memory, and keep freed memory in quarantine.
constexpr bool kPlainBuild = false;
#else
constexpr bool kPlainBuild = true;
#endif

// A user's processes and threads are limited to none, or the limit is
// lifted again. Root is not bound by the limit, so as root the child first
// becomes an ordinary user (nobody) for good.
class ThreadLimit {
public:
    // False, with the reason in `report`, when no limit can bind here.
    bool take_hold(Report& report) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0)) {
            report.skip("root cannot become an ordinary user here, and root is not bound by a thread limit");
            return false;
        }
        if (getrlimit(RLIMIT_NPROC, &lifted_) != 0) {
            report.skip("the process limit cannot be read");
            return false;
        }
        set();
        bool bound = false;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            bound = true;
        }
        if (!bound) report.skip("a process limit of 0 does not keep this user from making threads");
        return bound;
    }
    void set() {
        const rlimit none{0, lifted_.rlim_max};
        setrlimit(RLIMIT_NPROC, &none);
    }
    void lift() { setrlimit(RLIMIT_NPROC, &lifted_); }

private:
    rlimit lifted_{};
};

// One click plays out on the fake output: its buffer handed back, the
// player released.
bool plays_out_on_fake() {
    if (play() != 1) return false;
    const auto devices = audio::fake::open_devices();
    if (devices.size() != 1) return false;
    if (!test::eventually([&] { return audio::fake::state(devices[0]).queued == 1; }, 5s)) return false;
    audio::fake::complete(devices[0], 1);
    return test::eventually([] { return audio::fake::open_devices().empty(); }, 5s);
}

TEST(ThreadLimit, AClickWithoutAFeederIsRefusedAndTheNextAfterTheLimitPlays) {
    EXPECT_CHILD_PASSES(in_child([](Report& report) {
        ThreadLimit limit;
        if (!limit.take_hold(report)) return;
        limit.lift();
        audio::use_backend(audio::Backend::Fake);
        audio::fake::restart();
        player::Host host;
        // The output layer's own threads exist from the first click on.
        report.check(plays_out_on_fake(), "a click before the limit plays out");

        limit.set();
        report.check(play_bounded() == player::Outcome::NoThread,
                     "a bounded request without a feeder thread is refused for want of a thread, its place back");
        report.check(play() == 0, "a click without a feeder thread is refused");
        report.check(audio::fake::open_devices().empty(), "the refused click leaves no device open");
        report.check(audio::fake::opened_total() == audio::fake::closed_total(), "every device opened is closed");
        report.check(host.players_listed() == 0, "the refused click leaves no player listed");
        player::stop();

        limit.lift();
        report.check(plays_out_on_fake(), "the next click after the limit is lifted plays out");
        host.shutdown_stop();
    }));
}

// The sound server's engine makes threads of its own on the first click; a
// click that finds none to be had is refused, and the engine is made at the
// next. No server is reachable here, so the click after the limit plays
// silently until the stop.
TEST(ThreadLimit, AClickWhoseOutputCannotStartIsRefusedAndTheNextAfterTheLimitIsTaken) {
    EXPECT_CHILD_PASSES(in_child([](Report& report) {
        ThreadLimit limit;
        if (!limit.take_hold(report)) return;
        setenv("PULSE_SERVER", "unix:/nonexistent/sfx-no-server", 1);
        audio::use_backend(audio::Backend::System);
        player::Host host;
        report.check(play() == 0, "a click whose output layer cannot make its threads is refused");
        report.check(host.players_listed() == 0, "the refused click leaves no player listed");

        limit.lift();
        report.check(play() == 1, "the next click after the limit is lifted is taken");
        player::stop();
        report.check(test::eventually([&] { return host.players_listed() == 0; }, 5s), "the stop ends it");
        host.shutdown_stop();
    }));
}

// The address space is limited to what the process has now and a little
// more: a click whose sample copy or buffer ring finds no room is refused,
// and the ones that sound go on.
TEST(AddressSpaceLimit, AClickWhoseCopyOrBuffersCannotBeAllocatedIsRefused) {
    if (!kPlainBuild) GTEST_SKIP() << "the sanitizers' allocators end the process where malloc would return null";
    EXPECT_CHILD_PASSES(in_child([](Report& report) {
        player::give_large_blocks_back();
        audio::use_backend(audio::Backend::Fake);
        audio::fake::restart();
        const Bytes clip = test::byte_set(test::wav(test::pcm(2, 11025, 16), test::pattern(2 * 20 * 15360)));
        const Bytes huge = test::byte_set(test::wav(test::pcm(2, 11025, 16), Bytes(64 << 20, 1)));
        player::Host host({.unchanging_sounds = clip});
        report.check(plays_out_on_fake(), "a click before the limit plays out");
        report.check(play(clip) == 1, "a clip sounds before the limit");
        rlimit lifted{};
        getrlimit(RLIMIT_AS, &lifted);
        // `headroom` beyond what is mapped now; room for the stack to grow,
        // none for a buffer ring.
        const auto limit = [&](long headroom_kb) {
            malloc_trim(0);
            const rlimit tight{static_cast<rlim_t>((status_kb("VmSize") + headroom_kb) * 1024), lifted.rlim_max};
            setrlimit(RLIMIT_AS, &tight);
        };

        limit(16 << 10);
        report.check(play_bounded(huge) == player::Outcome::NoMemory,
                     "a bounded request whose sample copy finds no room is refused for want of memory, its place back");
        report.check(play(huge) == 0, "a click whose sample copy finds no room is refused");
        limit(200);
        report.check(play(clip) == 0, "a click of the sounding clip whose buffer ring finds no room is refused");
        report.check(audio::fake::open_devices().size() == 1, "the refused clicks opened no device");
        report.check(host.players_listed() == 1, "the sounding clip goes on");

        setrlimit(RLIMIT_AS, &lifted);
        report.check(play(clip) == 1, "the next click after the limit is lifted plays");
        player::stop();
        report.check(test::eventually([&] { return host.players_listed() == 0; }, 5s), "the stop ends both");
        host.shutdown_stop();
    }));
}

// One sound far longer than any clip, played by file name and stopped: its
// copy is not kept as the spare, so the memory it took goes back.
TEST(LongSound, LeavesNothingResidentOnceEnded) {
    if (!kPlainBuild) GTEST_SKIP() << "the sanitizers keep freed memory in quarantine";
    constexpr std::uint32_t kSampleBytes = 300u << 20;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("sfx-long-" + std::to_string(getpid()) + ".wav");
    {
        // A sparse file: its samples are a hole that reads as silence.
        Bytes header = test::wav(test::pcm(2, 44100, 16), Bytes(2));
        header.resize(44);
        const std::uint32_t riff_size = 36 + kSampleBytes;
        std::memcpy(header.data() + 4, &riff_size, 4);
        std::memcpy(header.data() + 40, &kSampleBytes, 4);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 44);
        std::filesystem::resize_file(file, 44 + std::uintmax_t{kSampleBytes});
    }
    audio::use_backend(audio::Backend::Fake);
    audio::fake::restart();
    // As the program makes its host, with a spare for the bank's longest clip.
    player::Host host({.longest_samples = 3'760'000});
    ASSERT_EQ(play(), 1);
    player::stop();
    ASSERT_TRUE(test::eventually([&] { return host.players_listed() == 0; }, 5s));

    const long before = status_kb("VmRSS");
    ASSERT_EQ(player::play(player::FileName{file.string()}), 1);
    const long playing = status_kb("VmRSS");
    player::stop();
    // The feeder frees the copy just after it has left the list.
    const bool back = test::eventually([&] { return status_kb("VmRSS") - before < (16 << 10); }, 5s);
    std::filesystem::remove(file);
    EXPECT_TRUE(back) << "resident memory (kB): " << before << " before the sound, " << playing << " while it played, "
                      << status_kb("VmRSS") << " after it";
}

}  // namespace
