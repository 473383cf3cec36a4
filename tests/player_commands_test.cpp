// The play command's arguments: byte sets, file names and everything it must
// refuse before anything is played.
#include "audio/fake_output.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/eventually.h"
#include "support/riff_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#include <process.h>
#else
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using test::Bytes;
namespace fs = std::filesystem;

// What differs between the systems the player runs on: a process number for
// a directory of our own, a device that is not a file, whether permissions
// keep us from reading, and a writer that keeps readers out (an exclusive
// flock() on POSIX; on Windows any handle open for writing).
#if defined(_WIN32)
int process_number() { return _getpid(); }
const char* const kDevice = "NUL";
bool reads_unreadable_files() { return true; }  // permissions there only make a file read-only

class ExclusiveWriter {
public:
    explicit ExclusiveWriter(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ExclusiveWriter() { release(); }
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (holds()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};
#else
int process_number() { return ::getpid(); }
const char* const kDevice = "/dev/zero";
bool reads_unreadable_files() { return ::geteuid() == 0; }  // root reads it anyway

class ExclusiveWriter {
public:
    explicit ExclusiveWriter(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) release();
    }
    ~ExclusiveWriter() { release(); }
    bool holds() const { return fd_ >= 0; }
    void release() {
        if (holds()) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};
#endif

const Bytes kWav = test::wav(test::pcm(1, 22050, 16), test::pattern(2000));

class PlayCommand : public ::testing::Test {
protected:
    void SetUp() override {
        audio::use_backend(audio::Backend::Fake);
        audio::fake::restart();
        dir_ = fs::temp_directory_path() / ("sfx-play-" + std::to_string(process_number()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        host_.shutdown_stop();
        fs::remove_all(dir_);
    }
    std::string file(const char* name, const Bytes& content) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return p.string();
    }
    player::Host host_;
    fs::path dir_;
};

TEST_F(PlayCommand, ByteSets) {
    Bytes good = test::byte_set(kWav);
    Bytes too_long = good;
    too_long[4] += 1;  // one byte more than the block holds
    Bytes negative = good;
    negative[7] = 0x80;
    Bytes zero = good;
    std::fill(zero.begin() + 4, zero.begin() + 8, 0);
    Bytes shorter = good;
    shorter[4] -= 2;  // a length inside the block is taken as it stands

    const struct {
        const char* name;
        std::span<const std::uint8_t> block;
        int result;
    } cases[] = {
        {"a clip-like byte set", good, 1},
        {"length word shorter than the block", shorter, 1},
        {"length word past the block", too_long, 0},
        {"negative length", negative, 0},
        {"zero length", zero, 0},
        {"no header", std::span(good).first(7), 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::play(player::ByteSet{c.block}), c.result);
    }
    EXPECT_EQ(audio::fake::opened_total(), 2u);
    EXPECT_EQ(player::play(player::Sound{}), 0) << "an argument of any other kind";
}

TEST_F(PlayCommand, FileNames) {
    const std::string wav = file("clip.wav", kWav);
    const std::string empty = file("empty.wav", {});
    const std::string noise = file("noise.bin", Bytes(100, 0x5a));
    const std::string unreadable = file("secret.wav", kWav);
    fs::permissions(unreadable, fs::perms::none);

    const struct {
        const char* name;
        std::string path;
        int result;
    } cases[] = {
        {"a WAV file", wav, 1},
        {"empty name", "", 0},
        {"missing file", (dir_ / "missing.wav").string(), 0},
        {"a directory", dir_.string(), 0},
        {"an empty file", empty, 0},
        {"not a sound", noise, 0},
        {"a device, not a file", kDevice, 0},
        {"a name with a NUL in it", wav + std::string(1, '\0') + "x", 0},
        {"unreadable", unreadable, reads_unreadable_files() ? 1 : 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::play(player::FileName{c.path}), c.result);
    }
    // Windows removes no read-only file.
    fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PlayCommand, FileHeldExclusivelyByAWriterIsRefused) {
    const std::string wav = file("busy.wav", kWav);
    ExclusiveWriter writer(wav);
    ASSERT_TRUE(writer.holds());
    EXPECT_EQ(player::play(player::FileName{wav}), 0);
    writer.release();
    EXPECT_EQ(player::play(player::FileName{wav}), 1);
}

TEST_F(PlayCommand, LoopFlagIsOptional) {
    const Bytes set = test::byte_set(kWav);
    ASSERT_EQ(player::play(player::ByteSet{set}, 7), 1);
    audio::Device* d = audio::fake::open_devices().at(0);
    // A looping sound is still there after its ring came back.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test::eventually([&] { return audio::fake::state(d).queued > 0; }, std::chrono::seconds(5)));
        audio::fake::complete(d, 1);
    }
    EXPECT_EQ(host_.players_listed(), 1u);
}

}  // namespace
