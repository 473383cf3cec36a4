// The clip bank: the 86 clip blocks, embedded in the executable as one
// read-only area (clips/bank.S) from program start to exit. Nothing loads,
// copies, decodes or frees it; a lookup is arithmetic over offsets fixed at
// compile time from the clip table, so it touches none of the bank's pages
// and the bank costs memory only for the clips that are played.
#pragma once

#include "clips/clip_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace clips {

// What a clip block holds ahead of its WAV file (count word, length field),
// and the WAV header every clip has.
inline constexpr std::size_t kBlockHeaderSize = 8;
inline constexpr std::size_t kWavHeaderSize = 44;

// Where each clip's block starts in the bank, and (last entry) the bank's
// size: blocks follow one another with nothing between them.
inline constexpr std::array<std::size_t, kClipCount + 1> kBlockOffsets = [] {
    std::array<std::size_t, kClipCount + 1> offsets{};
    for (std::size_t i = 0; i < kClipTable.size(); ++i)
        offsets[i + 1] = offsets[i] + kBlockHeaderSize + kWavHeaderSize + kClipTable[i].data_size;
    return offsets;
}();
inline constexpr std::size_t kBankSize = kBlockOffsets.back();
static_assert(kBankSize == 49'356'472);

// The most sample bytes any clip holds: the size of the longest clip's copy.
inline constexpr std::uint32_t kLongestDataSize = std::ranges::max(kClipTable, {}, &ClipRow::data_size).data_size;
static_assert(kLongestDataSize == 3'760'000);

// Clip n (1 to 86): its clip block as stored (count word, length field N,
// then the WAV file), a view of the bank's bytes valid for the whole run; an
// empty view for any other number.
std::span<const std::uint8_t> clip(int n);

// The whole bank, every block: bytes that never change while the program
// runs, so the player may share one copy among clicks of the same clip.
std::span<const std::uint8_t> bank();

}  // namespace clips
