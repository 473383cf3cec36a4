// The play and stop commands: they turn their arguments into a request and
// pass it to the runtime host, which does the playing.
#include "player/commands.h"

#include "player/host.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace player {

namespace {

int play_bytes(const std::uint8_t* bytes, std::int32_t length, std::int32_t loop) {
    if (!bytes || length < 1) return 0;
    PlayRequest request{bytes, length, loop};
    return notify_host(kNotifyPlay, &request) != 0 ? 1 : 0;
}

int play_byte_set(const ByteSet& set, std::int32_t loop) {
    if (set.block.size() < 8) return 0;
    std::int32_t length;
    std::memcpy(&length, set.block.data() + 4, sizeof length);
    if (length < 1 || static_cast<std::size_t>(length) > set.block.size() - 8) return 0;
    return play_bytes(set.block.data() + 8, length, loop);
}

// Reads a whole regular file. Others cannot be kept from writing to it on
// this system, but a writer that takes an exclusive flock() makes us refuse
// the file, and we read a snapshot of at most the size it had when opened.
bool read_file(const std::string& name, std::vector<std::uint8_t>& content) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              st.st_size <= std::numeric_limits<std::int32_t>::max() && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (ok) {
        try {
            content.resize(static_cast<std::size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    std::size_t got = 0;
    while (ok && got < content.size()) {
        ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;  // shrunk while we read: play what was there
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    ::close(fd);
    content.resize(got);
    return ok && got > 0;
}

int play_file(const FileName& file, std::int32_t loop) {
    // A NUL would cut the name short and open some other file.
    if (file.name.empty() || file.name.find('\0') != std::string_view::npos) return 0;
    std::vector<std::uint8_t> content;
    if (!read_file(std::string(file.name), content)) return 0;
    return play_bytes(content.data(), static_cast<std::int32_t>(content.size()), loop);
}

}  // namespace

int play(const Sound& sound, std::optional<std::int32_t> loop) {
    const std::int32_t loop_flag = loop.value_or(0);
    if (auto* set = std::get_if<ByteSet>(&sound)) return play_byte_set(*set, loop_flag);
    if (auto* file = std::get_if<FileName>(&sound)) return play_file(*file, loop_flag);
    return 0;
}

void stop() { notify_host(kNotifyStop, nullptr); }

}  // namespace player
