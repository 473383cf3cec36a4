// The list of a host's live wave players, in order of start, and the count
// of their feeder threads.
//
// Locks: `mutex_` (the list lock) guards the list, the feeder count and the
// closed flag. A feeder counts itself out as its very last act, after its
// player is freed, so the shutdown stop can wait for feeders that ended and
// released themselves before it began. Once closed the list takes no
// player and counts no new feeder, so nothing can start after the shutdown
// stop has begun.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace player {

struct WavePlayer;

class PlayerList {
public:
    bool admit_feeder();  // counts a feeder about to be made; false once closed
    void feeder_ended();

    bool add(WavePlayer* player);     // at the end; false once closed
    void remove(WavePlayer* player);  // the first entry equal to it, if any
    std::size_t size();

    // Sets the stop signal of every listed player.
    void signal_all();

    void close();
    void wait_for_feeders();  // until no feeder thread is left

private:
    std::mutex mutex_;
    std::condition_variable feeders_done_;
    std::vector<WavePlayer*> players_;
    std::size_t live_feeders_ = 0;
    bool closed_ = false;
};

}  // namespace player
