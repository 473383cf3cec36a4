// The runtime host: what the play and stop commands reach through its
// notification entry, and what runs the shutdown stop at the end.
//
// The program makes one host before its window and destroys it after the
// message loop. The commands reach whatever notification entry is
// registered: the host registers itself when made and unregisters at its
// shutdown stop; without an entry the play command answers 0.
#pragma once

#include "player/dispatch.h"
#include "player/midi_sequencer.h"
#include "player/wave_player.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace player {

inline constexpr int kNotifyPlay = 2015;  // with a PlayRequest
inline constexpr int kNotifyStop = 2016;  // no request

// What the play command hands on: the sound's bytes, their count and the
// loop flag; and, from play_in_place only, its admission.
struct PlayRequest {
    const std::uint8_t* bytes;
    std::int32_t length;
    std::int32_t loop;
    Admission* admission = nullptr;
};

// Where the play and stop commands send their notifications.
class NotificationEntry {
public:
    // 1 for an accepted play request, else 0.
    virtual int notify(int code, const PlayRequest* request) = 0;

protected:
    ~NotificationEntry() = default;
};

// Makes `entry` the one the commands reach (nullptr: none) and returns the
// one it replaces. A test can put an entry of its own in front of the host's
// that notes each notification and passes it on.
NotificationEntry* register_notification_entry(NotificationEntry* entry);

// Passes a notification to the registered entry; 0 when there is none.
int notify_host(int code, const PlayRequest* request);

// What the program tells its host about the sounds it will play.
struct HostSettings {
    // Bytes that stay as they are for the host's whole life, such as the
    // clip bank: voices that play the same of them share one sample copy.
    std::span<const std::uint8_t> unchanging_sounds{};
    // Whether those bytes lie in a read-only mapping of the program's own
    // file, as a bank compiled in: the pages the clicks read of them then go
    // back to the kernel whenever no voice holds a copy, and come back from
    // the file's page cache at the next click. Never for writable memory,
    // whose bytes would be lost.
    bool unchanging_sounds_from_file = false;
    // The most sample bytes of any sound the program means to play (the
    // bank's longest clip): a spare copy of that size is made with the host
    // and kept ready for the first click of a long clip, and no longer copy
    // is ever kept. 0: no spare.
    std::uint32_t longest_samples = 0;
    // How long a feeder waits for a buffer to come back before it ends its
    // player as a stop would, unless the output says it sleeps
    // (audio::suspended). Tests shorten it.
    std::chrono::milliseconds feeder_timeout = kFeederTimeout;
};

class Host final : public NotificationEntry {
public:
    // Registers this host as the notification entry.
    explicit Host(const HostSettings& settings = {});
    ~Host();  // the shutdown stop
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    int notify(int code, const PlayRequest* request) override;

    // Unregisters the host, silences everything and waits until every feeder
    // thread and the MIDI sequence's rendering thread have ended. From then
    // on every play request gives 0. Runs once; later calls return at once.
    void shutdown_stop();

    // Wave players now listed, for tests and diagnostics.
    std::size_t players_listed() { return players_.list.size(); }
    // The sample copies of the wave players, for tests.
    SampleCopies& sample_copies() { return players_.copies; }

private:
    // Only this host's own registration goes; an entry put in front of it
    // stays, and finds the host answering 0.
    void unregister();

    WavePlayers players_;
    MidiSequencer sequencer_;
    std::atomic<bool> shut_down_{false};
};

}  // namespace player
