// The clip player as its callers see it: the play command and the stop
// command. Both run on the GUI thread and return at once; playback itself
// happens on threads of the player's own.
#pragma once

#include "player/voice_limit.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace player {

// A sound held in memory as a byte set: a 32-bit count word (not looked at),
// a 32-bit little-endian length N, then N bytes. `block` spans the whole set,
// header included, so a length word that claims more than the block holds is
// refused instead of read past.
struct ByteSet {
    std::span<const std::uint8_t> block;
};

// A sound in a file, named by a GBK text; read whole when played.
struct FileName {
    std::string_view name;
};

// The play command's argument. Anything that is neither a byte set nor a
// file name arrives as std::monostate and is refused.
using Sound = std::variant<std::monostate, ByteSet, FileName>;

// Starts playing `sound`: 1 when the player accepted it, else 0. Without
// `loop` the sound plays once; a nonzero loop value repeats it until stop().
int play(const Sound& sound, std::optional<std::int32_t> loop = std::nullopt);

// What became of a play request, for a caller that tells its user why no
// voice started (the remote control); a click looks at nothing.
enum class Outcome {
    Started,
    Refused,   // not a sound the player plays, or the player is shutting down
    NoThread,  // no thread to be had for its feeder or the output
    NoMemory,  // no memory for its copy, its buffers or the output
};

// The play command for a caller whose voices are bounded: the same as
// play(sound), the voice holding `place` until its release (a request that
// starts no voice gives it back at once), and what came of it.
Outcome play_in_place(const Sound& sound, VoicePlace place);

// Silences everything that plays. Returns at once.
void stop();

}  // namespace player
