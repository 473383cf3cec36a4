#include "clips/clip_bank.h"

// The embedded bank file, defined in clips/bank.S.
extern "C" const std::uint8_t sfx_clip_bank[];

namespace clips {

// The block's bounds come from the table: reading its length field would page
// in the clip at every lookup.
std::span<const std::uint8_t> clip(int n) {
    if (n < 1 || n > kClipCount) return {};
    const auto i = static_cast<std::size_t>(n - 1);
    return {sfx_clip_bank + kBlockOffsets[i], kBlockOffsets[i + 1] - kBlockOffsets[i]};
}

std::span<const std::uint8_t> bank() { return {sfx_clip_bank, kBankSize}; }

}  // namespace clips
