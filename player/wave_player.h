// A wave player: one playing WAV sound with its own copy of the samples, its
// own output device, a ring of 20 buffers and a feeder thread that fills them
// and, when the sound has played out or is stopped, releases the player.
#pragma once

#include <cstdint>

namespace player {

class PlayerList;
struct WavePlayer;

// Parses `bytes` as a RIFF WAVE sound and starts a wave player for it,
// listed in `list`. 1 when it plays (or plays silently, without a device),
// 0 when it was refused; a refused sound leaves nothing behind.
int start_wave_player(PlayerList& list, const std::uint8_t* bytes, std::uint32_t length, std::int32_t loop);

// Sets the player's stop signal. The caller holds the list lock, which keeps
// the player alive.
void signal_stop(WavePlayer* player);

}  // namespace player
