// sfx_clipgen OUTPUT: writes the clip bank file that the program embeds.
//
// The file is the 86 clip blocks in clip-number order, back to back: each is
// the count word 1, the length field N = D + 44, then a WAV file with the
// 44-byte header (RIFF, a 16-byte "fmt " chunk with the row's PCM format,
// "data" with D bytes) and the D sample bytes that render_samples makes.
// The lookup in clips/clip_bank.cpp finds the blocks by offsets computed
// from the same table, so the layout written here must not change.
#include "clips/clip_table.h"
#include "tools/clipgen/render.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeadersSize = 8 + 44;  // count word and N, then the WAV header

class HeaderWriter {
public:
    void bytes(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<std::uint8_t>(text[i]);
    }
    void u16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i) out_[at_++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    const std::array<std::uint8_t, kHeadersSize>& done() const { return out_; }

private:
    std::array<std::uint8_t, kHeadersSize> out_{};
    std::size_t at_ = 0;
};

std::array<std::uint8_t, kHeadersSize> block_header(const clips::ClipRow& row) {
    const auto block_align = static_cast<std::uint16_t>(row.channels * row.bits_per_sample / 8);
    HeaderWriter w;
    w.u32(1);                   // count word
    w.u32(row.data_size + 44);  // N
    w.bytes("RIFF");
    w.u32(row.data_size + 36);
    w.bytes("WAVE");
    w.bytes("fmt ");
    w.u32(16);
    w.u16(1);  // integer PCM
    w.u16(row.channels);
    w.u32(row.samples_per_sec);
    w.u32(row.samples_per_sec * block_align);
    w.u16(block_align);
    w.u16(row.bits_per_sample);
    w.bytes("data");
    w.u32(row.data_size);
    return w.done();
}

bool write_bank(std::ofstream& out) {
    for (const clips::ClipRow& row : clips::kClipTable) {
        const auto samples = clipgen::render_samples(row);
        if (samples.size() != row.data_size) {
            std::fprintf(stderr, "sfx_clipgen: clip %d: %zu sample bytes rendered, the table says %u\n",
                         row.clip, samples.size(), row.data_size);
            return false;
        }
        const auto header = block_header(row);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    }
    if (!out.flush()) {
        std::fprintf(stderr, "sfx_clipgen: writing the bank failed\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sfx_clipgen OUTPUT\n");
        return 2;
    }
    // Written beside the target and renamed at the end, so a failed run
    // leaves no partial bank that the build would take as up to date.
    const std::filesystem::path target = argv[1];
    const std::filesystem::path partial = target.string() + ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "sfx_clipgen: cannot create %s\n", partial.c_str());
        return 1;
    }
    if (!write_bank(out)) {
        out.close();
        std::filesystem::remove(partial);
        return 1;
    }
    out.close();
    std::filesystem::rename(partial, target);
    return 0;
}
