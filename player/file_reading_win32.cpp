// Reading a sound file on Windows. The file is opened sharing reads only: a
// file someone has open for writing is refused (a sharing violation), and
// while we read nobody can open it for writing, so the snapshot is whole.
#include "player/file_reading.h"

#include <windows.h>

#include <limits>

namespace player {

bool read_whole_file(const std::string& name, std::vector<std::uint8_t>& content) {
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // Directories do not open without FILE_FLAG_BACKUP_SEMANTICS; devices and
    // pipes are not of the disk type.
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
              size.QuadPart <= std::numeric_limits<std::int32_t>::max();
    ok = ok &&
         read_up_to(static_cast<std::size_t>(size.QuadPart), content, [file](std::uint8_t* data, std::size_t count) {
             DWORD n = 0;
             return ReadFile(file, data, static_cast<DWORD>(count), &n, nullptr) ? static_cast<long long>(n) : -1LL;
         });
    CloseHandle(file);
    return ok;
}

}  // namespace player
