#include "player/dispatch.h"

#include "player/midi_sequencer.h"
#include "player/wave_player.h"

#include <cstring>

namespace player {

int dispatch_content(WavePlayers& players, MidiSequencer& sequencer, const std::uint8_t* bytes, std::uint32_t length,
                     std::int32_t loop, Admission* admission) {
    if (!bytes || length == 0) return 0;
    // A RIFF WAVE sound the wave player refuses is not tried as anything else.
    if (length >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
        return start_wave_player(players, bytes, length, loop, admission);
    }
    if (length >= 5 && std::memcmp(bytes, "MThd", 4) == 0) {
        const int accepted = sequencer.play(bytes, length, loop);
        if (admission && accepted) admission->outcome = Outcome::Started;
        return accepted;
    }
    return 0;
}

}  // namespace player
