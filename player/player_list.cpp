#include "player/player_list.h"

#include "player/wave_player.h"

#include <algorithm>

namespace player {

void PlayerList::add(WavePlayer* player) {
    std::lock_guard lock(list_mutex_);
    players_.push_back(player);
}

void PlayerList::remove(WavePlayer* player) {
    std::lock_guard lock(list_mutex_);
    auto it = std::find(players_.begin(), players_.end(), player);
    if (it != players_.end()) players_.erase(it);
}

std::size_t PlayerList::size() {
    std::lock_guard lock(list_mutex_);
    return players_.size();
}

void PlayerList::signal_all() {
    std::lock_guard lock(list_mutex_);
    for (WavePlayer* player : players_) signal_stop(player);
}

void PlayerList::feeder_started() {
    std::lock_guard lock(feeders_mutex_);
    ++live_feeders_;
}

void PlayerList::feeder_ended() {
    std::lock_guard lock(feeders_mutex_);
    if (--live_feeders_ == 0) feeders_done_.notify_all();
}

void PlayerList::wait_for_feeders() {
    std::unique_lock lock(feeders_mutex_);
    feeders_done_.wait(lock, [this] { return live_feeders_ == 0; });
}

}  // namespace player
