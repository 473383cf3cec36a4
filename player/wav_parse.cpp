/*
 * Turns a RIFF WAVE image in memory into a format and a pointer to its samples, copying no sample
 * bytes. The header is checked first, then the chunk walk notes each body's declared and present
 * size, and the result is built from the fmt and data chunks kept. The samples point into the
 * caller's bytes, which must outlive their use.
 */
#include "player/wav_parse.h"

#include <cstring>

namespace player {

namespace {

constexpr std::uint32_t kMinimumLength = 36;
constexpr std::uint32_t kFirstChunk = 12;
constexpr std::uint32_t kChunkHeader = 8;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    // The cast keeps a top byte of 128 or more out of an int's sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
bool is(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

struct Chunk {
    const std::uint8_t* body = nullptr;
    std::uint32_t declared = 0;  // the size its header gives
    std::uint32_t present = 0;   // what of it lies within the sound
};

}  // namespace

std::optional<WavSound> parse_wav(const std::uint8_t* bytes, std::uint32_t length) {
    if (!bytes || length < kMinimumLength) return std::nullopt;
    if (!is(bytes, "RIFF") || !is(bytes + 8, "WAVE")) return std::nullopt;
    const std::uint32_t riff_size = u32(bytes + 4);

    std::optional<Chunk> fmt;
    std::optional<Chunk> data;
    // 64-bit offsets: a chunk size near 4 GiB must not wrap the walk around.
    std::uint64_t offset = kFirstChunk;
    // The first pass needs no bounds check, since 36 bytes cover offset 12 plus a chunk header;
    // the loop condition guards later ones, so `available` cannot wrap.
    do {
        const std::uint8_t* header = bytes + offset;
        const std::uint32_t size = u32(header + 4);
        const std::uint64_t body = offset + kChunkHeader;
        const std::uint64_t available = length - body;
        Chunk chunk{bytes + body, size, static_cast<std::uint32_t>(size < available ? size : available)};
        if (is(header, "fmt ")) {
            fmt = chunk;
            if (data) break;
        } else if (is(header, "data")) {
            data = chunk;
            if (fmt) break;
        }
        // Odd bodies carry a pad byte: size 5 advances 6.
        offset = body + size + (size & 1);
    } while (offset - kFirstChunk < riff_size && offset + kChunkHeader <= length);

    if (!fmt || !data || data->declared == 0) return std::nullopt;
    if (fmt->present < sizeof(audio::PcmFormat)) return std::nullopt;

    const std::uint8_t* f = fmt->body;
    WavSound sound{{u16(f), u16(f + 2), u32(f + 4), u32(f + 8), u16(f + 12), u16(f + 14)}, data->body, data->declared};
    if (data->present < data->declared) {
        // Zero would divide by zero below. With 4-byte frames, 10 present bytes give 8.
        const std::uint32_t frame = sound.format.block_align ? sound.format.block_align : 1;
        sound.sample_length = data->present - data->present % frame;
        if (sound.sample_length == 0) return std::nullopt;
    }
    return sound;
}

}  // namespace player
