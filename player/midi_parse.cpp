#include "player/midi_parse.h"

#include <cstring>

namespace player {

namespace {

constexpr std::uint32_t kChunkHeaderBytes = 8;  // 4-byte tag, big-endian uint32 length
constexpr std::uint32_t kHeaderBodyBytes = 6;   // format, track count, division

std::uint32_t big_endian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

bool is_midi_file(const std::uint8_t* bytes, std::uint32_t length) {
    if (!bytes || length < kChunkHeaderBytes + kHeaderBodyBytes) return false;
    if (std::memcmp(bytes, "MThd", 4) != 0 || big_endian32(bytes + 4) != kHeaderBodyBytes) return false;
    const unsigned tracks = unsigned(bytes[10]) << 8 | bytes[11];
    // A file without tracks has nothing to play; taking it would replace the
    // playing sequence with silence.
    if (tracks == 0) return false;

    std::uint32_t offset = kChunkHeaderBytes + kHeaderBodyBytes;
    for (unsigned i = 0; i < tracks; ++i) {
        if (length - offset < kChunkHeaderBytes) return false;
        if (std::memcmp(bytes + offset, "MTrk", 4) != 0) return false;
        const std::uint32_t body = big_endian32(bytes + offset + 4);
        offset += kChunkHeaderBytes;
        // Compared against what is left, so a huge length cannot wrap.
        if (body > length - offset) return false;
        offset += body;
    }
    return true;
}

}  // namespace player
