// Reading a sound file on POSIX systems. Others cannot be kept from writing
// to it here, but a writer that takes an exclusive flock() makes us refuse
// the file.
#include "player/file_reading.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace player {

bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& content) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              st.st_size <= std::numeric_limits<std::int32_t>::max() && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ok = ok && read_up_to(static_cast<std::size_t>(st.st_size), content, [fd](std::uint8_t* data, std::size_t count) {
             for (;;) {
                 const ssize_t n = ::read(fd, data, count);
                 if (n >= 0 || errno != EINTR) return static_cast<long long>(n);
             }
         });
    ::close(fd);
    return ok;
}

}  // namespace player
