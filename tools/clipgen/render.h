// The sound of every clip, made at build time from the clip table.
#pragma once

#include "clips/clip_table.h"

#include <cstdint>
#include <vector>

namespace clipgen {

// Exactly row.data_size bytes of PCM samples in the row's format (16-bit
// signed little-endian, or 8-bit unsigned centred on 128), the same bytes
// on every run and on every machine with the same espeak-ng.
std::vector<std::uint8_t> render_samples(const clips::ClipRow& row);

}  // namespace clipgen
