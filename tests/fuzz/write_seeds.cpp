// Writes the fuzzer's seed corpus into a directory: WAVs in every format the
// board's clips use, the parse test's crafted sounds, and a few Standard MIDI
// Files. Generated on each run so no binary file lives in the repository.
//
//   fuzz_seeds DIR
#include "clips/clip_table.h"
#include "support/riff_builder.h"
#include "support/wav_cases.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using test::Bytes;

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string file_name(const char* name) {
    std::string s;
    for (const char* c = name; *c; ++c) s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
    return s;
}

// The distinct formats of the clip table, in order of first use.
std::vector<audio::PcmFormat> board_formats() {
    std::vector<std::tuple<std::uint32_t, std::uint16_t, std::uint16_t>> seen;
    std::vector<audio::PcmFormat> formats;
    for (const clips::ClipRow& row : clips::kClipTable) {
        const auto key = std::make_tuple(row.samples_per_sec, row.channels, row.bits_per_sample);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        formats.push_back(test::pcm(row.channels, row.samples_per_sec, row.bits_per_sample));
    }
    return formats;
}

void put_be(Bytes& b, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A Standard MIDI File: the header chunk, then one track chunk per event list.
Bytes midi(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes b{'M', 'T', 'h', 'd'};
    put_be(b, 6, 4);
    put_be(b, format, 2);
    put_be(b, static_cast<std::uint32_t>(tracks.size()), 2);
    put_be(b, division, 2);
    for (const Bytes& events : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        put_be(b, static_cast<std::uint32_t>(events.size()), 4);
        b.insert(b.end(), events.begin(), events.end());
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int written = 0;
    bool ok = true;
    auto put = [&](const std::string& name, const Bytes& bytes) {
        ok = write_file(dir + "/" + name, bytes) && ok;
        ++written;
    };

    // Each format three ways: a short sound, the same with a trailing byte
    // (an odd length, so the fuzzer plays it looped), and one longer than a
    // few of the player's buffers.
    for (const audio::PcmFormat& f : board_formats()) {
        const std::string stem = "wav-" + std::to_string(f.samples_per_sec) + "-" + std::to_string(f.channels) + "-" +
                                 std::to_string(f.bits_per_sample);
        Bytes short_sound = test::wav(f, test::pattern(f.block_align * 100u));
        put(stem + "-short", short_sound);
        short_sound.push_back(0);
        put(stem + "-trailing-byte", short_sound);
        put(stem + "-long", test::wav(f, test::pattern(f.block_align * 12000u)));
    }

    int n = 0;
    for (const test::ParseCase& c : test::parse_cases()) {
        put("case-" + std::to_string(++n) + "-" + file_name(c.name), c.sound);
    }

    // Note on, note off a beat later, end of track.
    const Bytes note{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    // A tempo of 500000 us per beat, end of track.
    const Bytes tempo{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    put("midi-format0-one-note", midi(0, 96, {note}));
    put("midi-format1-tempo-and-note", midi(1, 480, {tempo, note}));
    put("midi-header-only", midi(0, 96, {}));

    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: could not write every seed into %s\n", dir.c_str());
        return 1;
    }
    std::printf("fuzz_seeds: %d seeds in %s\n", written, dir.c_str());
    return 0;
}
