/*
 * Turns raw path bytes into text fit for display. A path is first cut on its bytes, to the last
 * component and for a caption to before the last dot, and then passed through shown, which walks
 * it by UTF-8 sequences and replaces what sequence_at rejects. Lengths are formatted separately.
 */
#include "own_sounds/shown_names.h"

#include <cmath>
#include <cstdio>

namespace own_sounds {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
std::size_t sequence_at(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The narrowed ranges below shut out overlong forms such as E0 80 80 and code points past
    // U+10FFFF such as F4 90 80 80.
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else
        return 0;
    if (at + length > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

std::string_view base_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string shown(std::string_view name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = sequence_at(name, at);
        if (length == 0) {
            out += "\xef\xbf\xbd";  // U+FFFD
            // Moving on by one byte lets a valid character right after a bad byte survive; a
            // cut-off E2 82 gives two marks.
            ++at;
        } else {
            out.append(name.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string file_name_of(std::string_view path) { return shown(base_name(path)); }

std::string caption_of(std::string_view path) {
    std::string_view name = base_name(path);
    const std::size_t dot = name.rfind('.');
    // A leading dot is no extension: .ogg stays whole, while a.tar.gz becomes a.tar.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return shown(name);
}

std::string length_text(double seconds) {
    char text[32];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        // Rounding comes before the split, so 119.6 gives 2:00 and not 1:60.
        const long whole = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace own_sounds
