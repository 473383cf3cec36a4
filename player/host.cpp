#include "player/host.h"

#include "player/dispatch.h"

#include <atomic>

namespace player {

namespace {

std::atomic<Host*> g_host{nullptr};

}  // namespace

Host::Host() { g_host = this; }

Host::~Host() {
    Host* self = this;
    g_host.compare_exchange_strong(self, nullptr);
    shutdown_stop();
}

int Host::notify(int code, const PlayRequest* request) {
    switch (code) {
    case kNotifyPlay:
        if (!request || !request->bytes || request->length < 1) return 0;
        return dispatch_content(players_, sequencer_, request->bytes, static_cast<std::uint32_t>(request->length),
                                request->loop) == 1;
    case kNotifyStop:
        sequencer_.stop();
        players_.signal_all();
        return 0;
    }
    return 0;
}

void Host::shutdown_stop() {
    if (shut_down_) return;
    shut_down_ = true;
    sequencer_.stop();
    players_.signal_all();
    players_.wait_for_feeders();
}

int notify_host(int code, const PlayRequest* request) {
    Host* host = g_host.load();
    return host ? host->notify(code, request) : 0;
}

}  // namespace player
