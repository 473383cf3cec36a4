// Reading a sound file whole for the play command, one implementation per
// system (file_reading_posix.cpp, file_reading_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace player {

// Reads the regular file `name` whole into `content`: false when it cannot
// be opened, is not a regular file, is empty or longer than 2^31 - 1 bytes,
// or is held by a writer that keeps readers out. What is read is a snapshot
// of at most the size the file had when opened.
bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& content);

// The part both systems share: reads up to `size` bytes into `content` with
// `read_some(data, count)`, which returns the bytes it read, 0 at the end of
// the file or -1 on an error. A file that shrank while we read gives what was
// there. False on an error, when nothing was read or memory ran out.
template <typename ReadSome>
bool read_up_to(std::size_t size, std::vector<std::uint8_t>& content, ReadSome read_some) {
    try {
        content.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t got = 0;
    while (got < content.size()) {
        const long long n = read_some(content.data() + got, content.size() - got);
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    return got > 0;
}

}  // namespace player
