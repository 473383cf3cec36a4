#include "clips/clip_bank.h"

// The embedded bank file and its size, defined in clips/bank.S.
extern "C" const std::uint8_t sfx_clip_bank[];
extern "C" const std::uint64_t sfx_clip_bank_size;

namespace clips {

ClipView clip(int n) {
    if (n < 1 || n > kClipCount) return {};
    const auto i = static_cast<std::size_t>(n - 1);
    const std::uint8_t* block = sfx_clip_bank + kBlockOffsets[i];
    const std::size_t size = kBlockOffsets[i + 1] - kBlockOffsets[i];
    // N is known from the table: reading it from the block would page in the
    // clip at every lookup.
    return {{block, size}, {block + kBlockHeaderSize, size - kBlockHeaderSize},
            static_cast<std::int32_t>(size - kBlockHeaderSize)};
}

std::span<const std::uint8_t> bank() {
    return {sfx_clip_bank, static_cast<std::size_t>(sfx_clip_bank_size)};
}

}  // namespace clips
