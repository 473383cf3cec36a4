// Writing a file so that a crash, a full disk or a read-only folder never
// leaves it half written: the bytes go to a new file beside it, which is
// flushed to the disk and then renamed over the old one (or into place), so
// the name always holds either all the old bytes or all the new.
#pragma once

#include <cstddef>
#include <string>

namespace own_sounds {

class AtomicFile {
public:
    // Starts a temporary file in `path`'s folder; a failure shows in commit().
    explicit AtomicFile(std::string path);
    ~AtomicFile();  // without a commit: the temporary file goes, `path` stays as it was
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const void* bytes, std::size_t count);

    // Flushes the bytes to the disk and puts them under `path`: an empty
    // text, else why not, for the user ("No space left on device").
    std::string commit();

private:
    void fail(const char* doing);

    std::string path_, temporary_;
    int fd_ = -1;
    std::string error_;  // the first failure
};

}  // namespace own_sounds
