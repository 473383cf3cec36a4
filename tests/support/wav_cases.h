// Crafted RIFF WAVE sounds, sound and broken, with what the wave player takes
// of each. The parse test checks every case; the fuzzer's seed writer starts
// its corpus from them, so the fuzzer begins at the edges the parse guards.
#pragma once

#include "audio/output.h"
#include "riff_builder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

// Four bytes to a frame, so byte counts for this format round down to a multiple of 4: 30 bytes of
// data give 28, seven frames.
inline const audio::PcmFormat kStereo16 = pcm(2, 11025, 16);
// One byte to a frame, so an odd count such as 17 is already whole frames.
inline const audio::PcmFormat kMono8 = pcm(1, 22050, 8);
inline const Bytes kFmt = fmt_body(kStereo16);
// Ten whole frames of kStereo16, so an intact sound loses nothing to rounding.
inline const Bytes kSamples = pattern(40);

// The rows fill this by position, so a new field belongs at the end, with a default.
struct ParseCase {
    const char* name;
    Bytes sound;
    std::uint32_t played;  // bytes the player takes; 0: refused
    // In "later fmt replaces earlier" 40 bytes are whole frames in either format; only this count
    // differs, 2 against 1.
    std::uint16_t channels = 2;
};

// Works on its own copy and leaves size fields inside the bytes as they were, so a cut sound still
// claims its full length.
inline Bytes cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// Cut lengths are sums of 12 bytes of RIFF header, then 8 plus the body for each chunk: 12 + 48 +
// 8 + 10 keeps the data chunk, the fmt header and 10 of its 16 bytes. With fmt first, data starts
// 24 bytes after the first chunk does, hence the RIFF sizes 24, which stops short of it, and 25,
// which reaches it.
inline std::vector<ParseCase> parse_cases() {
    return {
        {"plain", wav(kStereo16, kSamples), 40},
        {"data before fmt", riff({{"data", kSamples}, {"fmt ", kFmt}}), 40},
        {"odd chunk and its pad byte before data", riff({{"fmt ", kFmt}, {"LIST", {1, 2, 3}}, {"data", kSamples}}), 40},
        {"unknown chunks skipped", riff({{"junk", Bytes(10)}, {"fmt ", kFmt}, {"fact", Bytes(4)}, {"data", kSamples}}),
         40},
        {"fmt with extension bytes",
         riff({{"fmt ",
                [] {
                    Bytes b = kFmt;
                    // Makes the body 18 bytes, still even, so no pad byte comes into this case.
                    b.insert(b.end(), {0, 0});
                    return b;
                }()},
               {"data", kSamples}}),
         40},
        {"later fmt replaces earlier", riff({{"fmt ", fmt_body(kMono8)}, {"fmt ", kFmt}, {"data", kSamples}}), 40},
        {"later data replaces earlier", riff({{"data", Bytes(8, 9)}, {"data", kSamples}, {"fmt ", kFmt}}), 40},
        {"chunk ids are case-sensitive", riff({{"FMT ", kFmt}, {"data", kSamples}}), 0},
        {"data size 0", riff({{"fmt ", kFmt}, {"data", {}}}), 0},
        {"no data", riff({{"fmt ", kFmt}, {"junk", Bytes(20)}}), 0},
        {"no fmt", riff({{"junk", Bytes(16)}, {"data", kSamples}}), 0},
        {"fmt shorter than 16 bytes", riff({{"fmt ", cut(kFmt, 14)}, {"data", kSamples}}), 0},
        {"fmt cut off by the end", cut(riff({{"data", kSamples}, {"fmt ", kFmt}}), 12 + 48 + 8 + 10), 0},
        {"data claims more than is there: whole frames played",
         cut(riff({{"fmt ", kFmt}, {"data", kSamples, 4000}}), 44 + 30), 28},
        {"data claims more, not one frame there", cut(riff({{"fmt ", kFmt}, {"data", kSamples, 4000}}), 44 + 3), 0},
        {"RIFF size ends the walk before data", riff({{"fmt ", kFmt}, {"data", kSamples}}, 24), 0},
        {"RIFF size just reaches data", riff({{"fmt ", kFmt}, {"data", kSamples}}, 25), 40},
        {"RIFF size 0 still examines the first chunk", riff({{"fmt ", kFmt}, {"data", kSamples}}, 0), 0},
        {"huge chunk size does not wrap the walk",
         riff({{"junk", Bytes(16), 0xFFFFFFF0}, {"fmt ", kFmt}, {"data", kSamples}}), 0},
        {"chunk header cut by the end",
         cut(riff({{"fmt ", kFmt}, {"junk", Bytes(8)}, {"data", kSamples}}), 12 + 24 + 16 + 6), 0},
        {"shorter than 36 bytes", cut(wav(kStereo16, kSamples), 35), 0},
        {"not WAVE", riff({{"fmt ", kFmt}, {"data", kSamples}}, -1, "AVI "), 0},
        {"8-bit mono", wav(kMono8, pattern(17)), 17, 1},
    };
}

}  // namespace test
