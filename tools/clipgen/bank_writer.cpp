// sfx_clipgen BANK: writes the clip bank file that the program embeds.
// sfx_clipgen --wav N FILE: writes clip N alone as a WAV file, to listen to.
//
// The file is the 86 clip blocks in clip-number order, back to back: each is
// the count word 1, the length field N = D + 44, then a WAV file with the
// 44-byte header (RIFF, a 16-byte "fmt " chunk with the row's PCM format,
// "data" with D bytes) and the D sample bytes that render_samples makes.
// The lookup in clips/clip_bank.cpp finds the blocks by offsets computed
// from the same table, so the layout written here must not change.
#include "clips/clip_table.h"
#include "tools/clipgen/render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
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

// Renders every clip, several at once (each clip is drawn from its own
// seed, so the bytes do not depend on the order or the threads). Returns the
// samples in clip order, or an empty vector after telling what failed.
std::vector<std::vector<std::uint8_t>> render_all() {
    const std::size_t count = clips::kClipTable.size();
    std::vector<std::vector<std::uint8_t>> samples(count);
    std::vector<std::string> errors(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                samples[i] = clipgen::render_samples(clips::kClipTable[i]);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& w : workers) w.join();

    // One line for each reason, naming the clips it stopped: a host without
    // the Mandarin voice fails every spoken clip the same way.
    std::map<std::string, std::string> clips_of_error;
    for (std::size_t i = 0; i < count; ++i) {
        if (errors[i].empty()) continue;
        std::string& named = clips_of_error[errors[i]];
        named += (named.empty() ? "" : ", ") + std::to_string(clips::kClipTable[i].clip);
    }
    for (const auto& [error, named] : clips_of_error)
        std::fprintf(stderr, "sfx_clipgen: %s %s: %s\n", named.find(',') == std::string::npos ? "clip" : "clips",
                     named.c_str(), error.c_str());
    if (!clips_of_error.empty()) return {};
    return samples;
}

bool write_block(std::ofstream& out, const clips::ClipRow& row, const std::vector<std::uint8_t>& samples,
                 std::size_t skip_header_bytes) {
    if (samples.size() != row.data_size) {
        std::fprintf(stderr, "sfx_clipgen: clip %d: %zu sample bytes rendered, the table says %u\n", row.clip,
                     samples.size(), row.data_size);
        return false;
    }
    const auto header = block_header(row);
    out.write(reinterpret_cast<const char*>(header.data() + skip_header_bytes),
              static_cast<std::streamsize>(header.size() - skip_header_bytes));
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    return true;
}

bool write_bank(std::ofstream& out) {
    const auto samples = render_all();
    if (samples.empty()) return false;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!write_block(out, clips::kClipTable[i], samples[i], 0)) return false;
    return true;
}

// Clip n alone as a WAV file: its block without the count word and length.
bool write_wav(std::ofstream& out, int n) {
    const clips::ClipRow& row = clips::kClipTable[static_cast<std::size_t>(n - 1)];
    try {
        return write_block(out, row, clipgen::render_samples(row), 8);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sfx_clipgen: clip %d: %s\n", n, e.what());
        return false;
    }
}

constexpr const char* kUsage =
    "usage: sfx_clipgen BANK          writes the clip bank the program embeds\n"
    "       sfx_clipgen --wav N FILE  writes clip N (1 to 86) alone as a WAV file, as the bank holds it\n";

// Written beside the target and renamed at the end, so a failed run leaves
// no partial file that the build would take as up to date.
template <class Write>
int write_file(const std::filesystem::path& target, Write write) {
    const std::filesystem::path partial = target.string() + ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "sfx_clipgen: cannot create %s\n", partial.c_str());
        return 1;
    }
    bool written = write(out);  // says itself why it did not
    if (written && !out.flush()) {
        std::fprintf(stderr, "sfx_clipgen: writing %s failed\n", partial.c_str());
        written = false;
    }
    out.close();
    if (!written) {
        std::filesystem::remove(partial);
        return 1;
    }
    std::filesystem::rename(partial, target);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1][0] != '-') return write_file(argv[1], write_bank);
    if (argc == 4 && std::strcmp(argv[1], "--wav") == 0) {
        char* end = nullptr;
        const long n = std::strtol(argv[2], &end, 10);
        if (*argv[2] != '\0' && *end == '\0' && n >= 1 && n <= clips::kClipCount)
            return write_file(argv[3], [n](std::ofstream& out) { return write_wav(out, static_cast<int>(n)); });
        std::fprintf(stderr, "sfx_clipgen: no clip %s: clips are numbered 1 to %d\n", argv[2], clips::kClipCount);
        return 2;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
