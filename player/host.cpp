/*
 * Carries play and stop notifications through one atomic entry pointer to the host, which passes
 * them to its MIDI sequencer and wave players. Shutdown sets a flag that is never cleared, so
 * later notifications answer 0 even if another entry still forwards them.
 */
#include "player/host.h"

#include "player/dispatch.h"

namespace player {

namespace {

std::atomic<NotificationEntry*> g_entry{nullptr};

}  // namespace

NotificationEntry* register_notification_entry(NotificationEntry* entry) { return g_entry.exchange(entry); }

int notify_host(int code, const PlayRequest* request) {
    NotificationEntry* entry = g_entry.load();
    return entry ? entry->notify(code, request) : 0;
}

Host::Host(const HostSettings& settings)
    : players_(settings.unchanging_sounds, settings.longest_samples, settings.feeder_timeout,
               settings.unchanging_sounds_from_file) {
    register_notification_entry(this);
}

Host::~Host() {
    shutdown_stop();
    // Again: an entry put in front of the host may have handed the
    // registration back to it since.
    unregister();
}

void Host::unregister() {
    NotificationEntry* self = this;
    // A failed exchange overwrites its first argument with the entry found, so it gets a local
    // variable.
    g_entry.compare_exchange_strong(self, nullptr);
}

int Host::notify(int code, const PlayRequest* request) {
    if (shut_down_) return 0;
    switch (code) {
    case kNotifyPlay:
        if (!request || !request->bytes || request->length < 1) return 0;
        return dispatch_content(players_, sequencer_, request->bytes, static_cast<std::uint32_t>(request->length),
                                request->loop, request->admission) == 1;
    case kNotifyStop:
        sequencer_.stop();
        // Only signals: unlike the sequencer's stop, this does not wait for threads to end.
        players_.list.signal_all();
        return 0;
    }
    return 0;
}

void Host::shutdown_stop() {
    if (shut_down_.exchange(true)) return;
    unregister();
    sequencer_.stop();
    // Closing comes first, since a player added after the signal would miss it and prolong the
    // wait.
    players_.list.close();
    players_.list.signal_all();
    players_.list.wait_for_feeders();
}

}  // namespace player
