/*
 * Bytes go through one descriptor into a uniquely named sibling of the target, and the first
 * failure sticks: later writes do nothing, and commit() returns it instead of renaming. The
 * destructor unlinks whatever temporary_ still names, so commit() clears it once the rename has
 * succeeded.
 */
#include "own_sounds/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace own_sounds {

namespace {

std::string folder_of(const std::string& path) {
    // "/a" gives "/", "a" gives ".", and "/x/a" gives "/x".
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".") : path.substr(0, slash);
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    std::vector<char> name(path_.begin(), path_.end());
    const char suffix[] = ".new-XXXXXX";
    // sizeof counts the closing zero too, which mkostemp needs because it edits the name in place
    // as a C string.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail("cannot write in its folder");
        return;
    }
    temporary_ = name.data();
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::fail(const char* doing) {
    if (error_.empty()) error_ = std::string(doing) + ": " + std::strerror(errno);
}

void AtomicFile::write(const void* bytes, std::size_t count) {
    const auto* at = static_cast<const char*>(bytes);
    while (error_.empty() && count > 0) {
        const ssize_t n = ::write(fd_, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for strerror to describe.
            if (n == 0) errno = ENOSPC;
            fail("cannot write");
            return;
        }
        at += n;
        count -= static_cast<std::size_t>(n);
    }
}

std::string AtomicFile::commit() {
    if (fd_ < 0) return error_;
    if (error_.empty() && ::fsync(fd_) != 0) fail("cannot write");
    if (::close(fd_) != 0) fail("cannot write");
    // Closed even after a failure; -1 keeps the destructor from closing the number again.
    fd_ = -1;
    if (error_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot put it in place");
    if (!error_.empty()) return error_;
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

}  // namespace own_sounds
