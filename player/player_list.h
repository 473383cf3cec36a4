// The process-wide list of live wave players, in order of start.
//
// Locks: `list_mutex_` (the list lock) guards `players_`; `feeders_mutex_`
// guards `live_feeders_`. A feeder counts itself out as its very last act,
// after its player is freed, so the shutdown stop can wait for feeders that
// ended and released themselves before it began.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace player {

struct WavePlayer;

class PlayerList {
public:
    void add(WavePlayer* player);     // at the end
    void remove(WavePlayer* player);  // the first entry equal to it, if any
    std::size_t size();

    // Sets the stop signal of every listed player.
    void signal_all();

    void feeder_started();
    void feeder_ended();
    void wait_for_feeders();  // until no feeder thread is left

private:
    std::mutex list_mutex_;
    std::vector<WavePlayer*> players_;

    std::mutex feeders_mutex_;
    std::condition_variable feeders_done_;
    std::size_t live_feeders_ = 0;
};

}  // namespace player
