// Builds RIFF WAVE sounds in memory, chunk by chunk, so a test can craft
// exactly the layout it needs, sound or broken.
#pragma once

#include "audio/output.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint16_t v) {
    b.push_back(v & 0xff);
    b.push_back(v >> 8);
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

inline audio::PcmFormat pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    return {audio::kFormatPcm, channels, rate, rate * align, align, bits};
}

inline Bytes fmt_body(const audio::PcmFormat& f) {
    Bytes b;
    put16(b, f.format_tag);
    put16(b, f.channels);
    put32(b, f.samples_per_sec);
    put32(b, f.avg_bytes_per_sec);
    put16(b, f.block_align);
    put16(b, f.bits_per_sample);
    return b;
}

// One chunk: id, size (the body's unless `declared` overrides it), body and
// the pad byte an odd size needs.
struct Chunk {
    std::string id;
    Bytes body;
    std::int64_t declared = -1;
};

// "RIFF", the RIFF size (the true one unless `riff_size` overrides it),
// "WAVE", then the chunks.
inline Bytes riff(const std::vector<Chunk>& chunks, std::int64_t riff_size = -1, const char* form = "WAVE") {
    Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(form[i]));
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        put32(b, static_cast<std::uint32_t>(c.declared >= 0 ? c.declared : std::int64_t(c.body.size())));
        b.insert(b.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2) b.push_back(0);
    }
    const std::uint32_t size = static_cast<std::uint32_t>(riff_size >= 0 ? riff_size : std::int64_t(b.size() - 8));
    std::memcpy(b.data() + 4, &size, 4);
    return b;
}

// The plain 44-byte-header WAV of `samples` in format `f`.
inline Bytes wav(const audio::PcmFormat& f, const Bytes& samples) {
    return riff({{"fmt ", fmt_body(f)}, {"data", samples}});
}

// Recognisable sample bytes: no two neighbours equal, never all zero.
inline Bytes pattern(std::size_t n, std::uint8_t seed = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

// A byte set around `bytes`: count word 1, length, then the bytes.
inline Bytes byte_set(const Bytes& bytes) {
    Bytes b;
    put32(b, 1);
    put32(b, static_cast<std::uint32_t>(bytes.size()));
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

}  // namespace test
