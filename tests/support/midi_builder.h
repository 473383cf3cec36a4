// Writes Standard MIDI Files in memory, chunk by chunk, so a test can craft
// exactly the file it needs, playable or broken.
#pragma once

#include "riff_builder.h"

#include <cstdint>

namespace test {

inline void put_be(Bytes& b, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A delta time as a variable-length quantity: 7 bits a byte, high bit set on
// all but the last.
inline void put_delta(Bytes& b, std::uint32_t ticks) {
    Bytes groups{static_cast<std::uint8_t>(ticks & 0x7f)};
    while (ticks >>= 7) groups.push_back(static_cast<std::uint8_t>(0x80 | (ticks & 0x7f)));
    b.insert(b.end(), groups.rbegin(), groups.rend());
}

inline Bytes chunk(const char* tag, const Bytes& body, std::int64_t declared = -1) {
    Bytes b(tag, tag + 4);
    put_be(b, static_cast<std::uint32_t>(declared >= 0 ? declared : std::int64_t(body.size())), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// "MThd" with `header_length` (the body is padded or cut to it), format 0,
// `tracks` and 480 ticks per quarter note, then `rest` appended as it is.
inline Bytes midi(std::uint16_t tracks, const Bytes& rest, std::uint32_t header_length = 6) {
    Bytes body;
    put_be(body, 0, 2);
    put_be(body, tracks, 2);
    put_be(body, 480, 2);
    body.resize(header_length);
    Bytes b = chunk("MThd", body);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

inline constexpr int kOcarina = 79;             // General MIDI program 80: nearly a sine
inline constexpr double kTicksPerSecond = 960;  // 480 a quarter at the default 120 bpm

// One track on channel 0: `note` held for `held` seconds, then `rest`
// seconds of nothing before the track ends.
inline Bytes note_track(int note, double held, double rest) {
    Bytes t;
    put_delta(t, 0);
    t.insert(t.end(), {0xC0, kOcarina});
    put_delta(t, 0);
    t.insert(t.end(), {0x90, static_cast<std::uint8_t>(note), 127});
    put_delta(t, static_cast<std::uint32_t>(held * kTicksPerSecond));
    t.insert(t.end(), {0x80, static_cast<std::uint8_t>(note), 0});
    put_delta(t, static_cast<std::uint32_t>(rest * kTicksPerSecond));
    t.insert(t.end(), {0xFF, 0x2F, 0x00});
    return chunk("MTrk", t);
}

inline Bytes note_file(int note, double held, double rest = 0.1) { return midi(1, note_track(note, held, rest)); }

}  // namespace test
