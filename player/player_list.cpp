/*
 * Keeps the listed wave players and the count of feeder threads under one mutex, so closing,
 * adding and counting cannot interleave. The shutdown stop relies on close(), signal_all() and
 * wait_for_feeders() in that order.
 */
#include "player/player_list.h"

#include "player/wave_player.h"

#include <algorithm>

namespace player {

bool PlayerList::admit_feeder() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    ++live_feeders_;
    return true;
}

void PlayerList::feeder_ended() {
    std::lock_guard lock(mutex_);
    // Notified under the lock, so the waiter cannot return before this call is finished with the
    // condition variable.
    if (--live_feeders_ == 0) feeders_done_.notify_all();
}

bool PlayerList::add(WavePlayer* player) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    players_.push_back(player);
    return true;
}

void PlayerList::remove(WavePlayer* player) {
    std::lock_guard lock(mutex_);
    auto it = std::find(players_.begin(), players_.end(), player);
    if (it != players_.end()) players_.erase(it);
}

std::size_t PlayerList::size() {
    std::lock_guard lock(mutex_);
    return players_.size();
}

void PlayerList::signal_all() {
    std::lock_guard lock(mutex_);
    // Holding the lock makes remove() wait until the signalling is over.
    for (WavePlayer* player : players_) signal_stop(player);
}

void PlayerList::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void PlayerList::wait_for_feeders() {
    std::unique_lock lock(mutex_);
    feeders_done_.wait(lock, [this] { return live_feeders_ == 0; });
}

}  // namespace player
