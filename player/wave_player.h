// A wave player: one playing WAV sound with its sample copy, its own output
// device, a ring of 20 buffers and a feeder thread that fills them and, when
// the sound has played out or is stopped, releases the player.
#pragma once

#include "player/player_list.h"
#include "player/sample_copies.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace player {

// A buffer that has not come back after this long ends playback as a stop
// would; so does a player that never had a device.
inline constexpr std::chrono::milliseconds kFeederTimeout{8888};

// The wave players of one host and what they share. The host owns it, and
// it outlives every feeder: the shutdown stop waits for them.
struct WavePlayers {
    WavePlayers(std::span<const std::uint8_t> unchanging_sounds, std::uint32_t longest_samples,
                std::chrono::milliseconds timeout, bool unchanging_from_file = false)
        : copies(unchanging_sounds, longest_samples, unchanging_from_file), feeder_timeout(timeout) {}

    PlayerList list;
    SampleCopies copies;
    const std::chrono::milliseconds feeder_timeout;
};

struct WavePlayer;
struct Admission;

// Parses `bytes` as a RIFF WAVE sound and starts a wave player for it.
// 1 when it plays (or plays silently, without a device), 0 when it was
// refused; a refused sound leaves nothing behind. With an admission, the
// player holds its place until its release, and the outcome says why a
// refused sound was refused.
int start_wave_player(WavePlayers& players, const std::uint8_t* bytes, std::uint32_t length, std::int32_t loop,
                      Admission* admission = nullptr);

// Sets the player's stop signal. The caller holds the list lock, which keeps
// the player alive.
void signal_stop(WavePlayer* player);

}  // namespace player
