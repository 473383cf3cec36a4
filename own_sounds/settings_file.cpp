/*
 * Turns the button assignments into text and back, strictly: one bad line makes the whole text
 * refused and leaves no assignments. Reading goes from read_settings through parse_settings and
 * parse_line to the field checks; a file that fails on that path is to be renamed, and the caller
 * gets an empty map with a sentence in trouble. Writing goes through format_settings into an
 * AtomicFile. What escaped encodes, unescaped must undo, so the two change together.
 */
#include "own_sounds/settings_file.h"

#include "clips/play_handlers.h"
#include "own_sounds/atomic_file.h"
#include "own_sounds/sound_copy.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <sys/stat.h>

namespace own_sounds {

namespace {

constexpr std::string_view kFirstLine = "sfxboard own sounds 1";
constexpr std::size_t kLargestFile = 1 << 20;  // 87 lines of long names are far less

// A raw tab or newline in a name would split a field or a line, and a raw % would read as an
// escape. Bytes from 0x80 up pass unchanged, so a name need not be UTF-8. A tab becomes %09.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool unescaped(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f) return false;
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must be inside the text: %41 alone has size 3 and passes, %4 has size 2 and
        // fails.
        if (i + 2 >= text.size()) return false;
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // from_chars also succeeds on one digit, as in %4G, so the end position is compared too.
        if (error != std::errc() || end != text.data() + i + 3) return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// Empty fields are kept, so an empty line gives one field and fails the count of four. The views
// point into the text behind `line`, which must outlive them.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

bool parse_line(std::string_view line, Assignments& assignments) {
    const std::vector<std::string_view> f = fields_of(line);
    if (f.size() != 4) return false;
    int button = 0;
    if (std::from_chars(f[0].data(), f[0].data() + f[0].size(), button).ptr != f[0].data() + f[0].size()) return false;
    if (clips::play_handler(button) == nullptr || assignments.contains(button)) return false;
    Assignment a;
    a.copy = std::string(f[1]);
    if (!is_copy_name(a.copy)) return false;
    const std::string seconds(f[2]);
    char* end = nullptr;
    a.seconds = std::strtod(seconds.c_str(), &end);
    // Written as !(x > 0) so that NaN is refused along with zero and negative lengths.
    if (seconds.empty() || end != seconds.c_str() + seconds.size() || !(a.seconds > 0)) return false;
    if (!unescaped(f[3], a.original) || a.original.empty()) return false;
    assignments.emplace(button, std::move(a));
    return true;
}

std::string set_aside(const std::string& path) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string aside = path + ".unreadable-" + stamp;
    if (std::rename(path.c_str(), aside.c_str()) != 0)
        return "; it could not be set aside either (" + std::string(std::strerror(errno)) + ")";
    return ", and has been set aside as " + aside;
}

}  // namespace

std::string format_settings(const Assignments& assignments) {
    std::string out(kFirstLine);
    out += '\n';
    for (const auto& [button, a] : assignments) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", a.seconds);
        out += std::to_string(button) + '\t' + a.copy + '\t' + seconds + '\t' + escaped(a.original) + '\n';
    }
    return out;
}

bool parse_settings(const std::string& text, Assignments& assignments) {
    assignments.clear();
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine) return false;
    while (std::getline(lines, line)) {
        if (!parse_line(line, assignments)) {
            assignments.clear();
            return false;
        }
    }
    // getline hides a missing final newline. Without this check a file cut off inside its last
    // name, laugh.o for laugh.ogg, would be accepted with the wrong name.
    if (!text.empty() && text.back() != '\n') {
        assignments.clear();
        return false;
    }
    return true;
}

ReadSettings read_settings(const std::string& path) {
    ReadSettings out;
    struct stat status {};
    // Just a missing file counts as no settings. After another stat failure the zeroed status is
    // no regular file, so the path goes the set-aside way.
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) return out;
    std::ifstream file(path, std::ios::binary);
    std::string text;
    bool read = S_ISREG(status.st_mode) && status.st_size <= static_cast<off_t>(kLargestFile) && file.is_open();
    if (read) {
        text.assign(std::istreambuf_iterator<char>(file), {});
        read = !file.bad();
    }
    if (read && parse_settings(text, out.assignments)) return out;
    out.trouble = "The settings file " + path + " could not be read, so every button plays its built-in clip" +
                  set_aside(path) + ".";
    return out;
}

std::string write_settings(const std::string& path, const Assignments& assignments) {
    const std::string text = format_settings(assignments);
    AtomicFile file(path);
    file.write(text.data(), text.size());
    return file.commit();
}

}  // namespace own_sounds
