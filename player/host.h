// The runtime host: what the play and stop commands reach through its
// notification entry, and what runs the shutdown stop at the end.
//
// Exactly one host is registered at a time; the program makes it before its
// window and destroys it after the message loop. Without a host the play
// command answers 0.
#pragma once

#include "player/midi_sequencer.h"
#include "player/player_list.h"

#include <cstddef>
#include <cstdint>

namespace player {

inline constexpr int kNotifyPlay = 2015;  // with a PlayRequest
inline constexpr int kNotifyStop = 2016;  // no request

// What the play command hands on: the sound's bytes, their count and the
// loop flag.
struct PlayRequest {
    const std::uint8_t* bytes;
    std::int32_t length;
    std::int32_t loop;
};

class Host {
public:
    Host();   // registers this host as the notification entry
    ~Host();  // shutdown stop, then unregisters
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The notification entry: 1 for an accepted play request, else 0.
    int notify(int code, const PlayRequest* request);

    // Silences everything and waits until every feeder thread and the MIDI
    // sequence's rendering thread have ended.
    // Runs once; later calls return at once.
    void shutdown_stop();

    // Wave players now listed, for tests and diagnostics.
    std::size_t players_listed() { return players_.size(); }

private:
    PlayerList players_;
    MidiSequencer sequencer_;
    bool shut_down_ = false;
};

// Passes a notification to the registered host; 0 when there is none.
int notify_host(int code, const PlayRequest* request);

}  // namespace player
