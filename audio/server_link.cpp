// The stream lives while the program runs: float stereo at the rate of the
// sink it lands on, one entry in the desktop's mixers with the program's own
// volume and sink, which the server remembers by the program (its
// application id; the stream has no media role, which would file it with the
// desktop's alert sounds). It is corked once nothing has sounded for a
// while, which costs the server nothing; until then it plays silence, so
// that on PipeWire the graph keeps the stream's short cycle between the
// clicks of a burst (a stream that starts waits out the cycle the graph runs
// at, and that of an idle desktop is long). The first buffer written while
// the stream is corked, or while it holds nothing but silence, wakes the
// mainloop thread, which flushes the silence, mixes the buffer and sends it
// at once, and uncorks the stream: a click on an idle board starts within a
// few milliseconds. A pause or reset that leaves nothing to play after
// dropping sound (a stop) corks and flushes at once, so what was already
// mixed does not play on out of the server's buffer.
//
// No caller ever waits for the server. Connecting, reconnecting and making
// the stream happen on the mainloop thread; a voice opened meanwhile keeps
// its buffers until the stream is there and starts late. A connection or a
// stream not ready within kServerTimeout, or a playing stream the server
// stops answering for that long, counts as a lost server: the link
// disconnects, so the server frees what it made for us whenever it wakes, and
// tries again every kRetryInterval; the voices become zombies.
//
// A server that answers is not lost when it will not play:
// - A stream it refuses (the sink libpulse was told to use is not there) is
//   made again on the server's default sink, once per connection; refused
//   there too (no sink at all), the voices become zombies and the stream is
//   tried again every kRetryInterval and at device_count().
// - A stream it ends (killed, or its sink unloaded) is made again at once;
//   the voices keep their place and play on in it.
// - A suspended sink asks for nothing until it wakes: the stream says so, the
//   voices keep their buffers and their place (holds_voices()), and a ping
//   every kWatchInterval tells a sleeping sink from a server that no longer
//   answers.
// - A stream the server asks nothing of for kServerTimeout while it answers
//   pings has been forgotten (PipeWire leaves streams so when its session
//   manager dies, and says nothing): it is made again, its voices held as
//   for a suspended sink, until a stream is asked for data or for
//   kForgottenHold; then they become zombies, and later voices wait their
//   own turn.
// libpulse must not lose a context or a stream inside its own dispatch:
// every teardown is left to the step event, which also makes whatever
// context or stream is due next. Threads and lock: audio/server_link.h.
#include "audio/server_link.h"

#include "audio/pulse_out_of_memory.h"
#include "audio/pulse_stats.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace audio {

namespace {

// Client buffer of the server stream, a chunk of the mixer's. A buffer
// written while it plays waits behind this much; with every core busy, 10 ms
// ran dry now and then and 20 ms did not once the mixing thread was raised
// (audio/mixing_priority.h).
constexpr pa_usec_t kTargetLength = Mixer::kChunkMicroseconds;
// The server asks for more once this much has played: small enough to keep
// the buffer near its target, large enough not to wake us for every sample.
constexpr pa_usec_t kMinimumRequest = 5'000;
// pipewire-pulse runs a stream's node no faster than these allow, by
// default 256 frames, and the graph at its fastest node's cycle, rounded
// down to a power of two: a cycle is what a click waits. Lowered for our
// client, the stream's own latency (a quarter of its target length) sets
// the cycle, 128 frames at 48 kHz. PulseAudio ignores them.
constexpr const char* kPipeWireMinimum = "128/48000";
// Longest wait for the server to connect, make the stream, ask for data
// while playing or answer a ping while the sink sleeps: a refused connection
// fails in milliseconds, and a server that answers nothing for this long is
// taken as gone.
constexpr pa_usec_t kServerTimeout = 1'500'000;
// How often a server that is not there, or will not take the stream, is
// tried again, and how often a waiting link looks at the clock.
constexpr pa_usec_t kRetryInterval = 1'000'000;
constexpr pa_usec_t kWatchInterval = 250'000;
// How long voices wait for a forgotten stream to be taken up again: a
// server that links nothing would otherwise keep every clip for ever.
constexpr pa_usec_t kForgottenHold = 10'000'000;
// What the stream asks for; FIX_RATE then takes the sink's rate instead.
constexpr std::uint32_t kPreferredRate = 48'000;
// Where the stream is to play: where libpulse is told to (PULSE_SINK, the
// client configuration), else the server's default.
constexpr const char* kServerDefaultSink = "@DEFAULT_SINK@";

std::atomic<std::uint64_t> underruns{0};

// Operations are fire-and-forget here: none carries a callback that could
// outlive what it points to.
void forget(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
}

}  // namespace

// First of all on the mainloop thread, raised.
void ServerLink::on_running(void* self) {
    auto& link = *static_cast<ServerLink*>(self);
    link.step_event_ = link.mainloop_.event(&ServerLink::on_step, self);
    link.wake_event_ = link.mainloop_.event(&ServerLink::on_wake, self);
    link.begin_attempt();
}

ServerLink::~ServerLink() {
    if (!mainloop_.get()) return;
    MainloopLock lock(mainloop_.get());
    lose_server();
    drop_retired();
    pa_mainloop_api* api = mainloop_.api();
    for (pa_defer_event* event : {step_event_, wake_event_})
        if (event) api->defer_free(event);
    if (retry_timer_) api->time_free(retry_timer_);
    if (watch_timer_) api->time_free(watch_timer_);
}

// The one place the state changes, with what every entry into a state asks.
// The other steps of a change (the wake, the cut, a cork after silence) are
// their events' own.
void ServerLink::move_to(StreamState next) {
    const bool had_stream = has_stream();
    const StreamState was = std::exchange(state_, next);
    if (had_stream && !has_stream()) mixer_.end_stream();
    switch (next) {
    case StreamState::Connecting:
        waiting_since_ = pa_rtclock_now();
        request_step();
        break;
    case StreamState::Down:
    case StreamState::Refused:
        forgotten_since_.reset();
        mixer_.zombify_all();
        retry_later();
        break;
    case StreamState::Corked:
        if (was == StreamState::Playing || was == StreamState::Trailing)
            forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
        break;
    case StreamState::Playing:
    case StreamState::Trailing: break;
    }
}

bool ServerLink::has_stream() const {
    return state_ == StreamState::Corked || state_ == StreamState::Playing || state_ == StreamState::Trailing;
}

void ServerLink::begin_attempt() {
    if (state_ == StreamState::Down || state_ == StreamState::Refused) move_to(StreamState::Connecting);
}

void ServerLink::request_step() { mainloop_.enable(step_event_); }

void ServerLink::on_step(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    api->defer_enable(event, 0);
    static_cast<ServerLink*>(self)->step();
}

// Outside libpulse's dispatch: drops what was let go of, then makes what is
// due, a context or a stream on a ready one.
void ServerLink::step() {
    drop_retired();
    if (state_ != StreamState::Connecting) return;
    if (!context_) return connect();
    if (!stream_ && pa_context_get_state(context_) == PA_CONTEXT_READY) make_stream();
}

void ServerLink::connect() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, SFX_APP_NAME);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, SFX_APP_ID);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, SFX_APP_ID);
    pa_proplist_sets(props, "pulse.min.req", kPipeWireMinimum);
    pa_proplist_sets(props, "pulse.min.quantum", kPipeWireMinimum);
    context_ = pa_context_new_with_proplist(mainloop_.api(), SFX_APP_NAME, props);
    pa_proplist_free(props);
    if (!context_) {
        report_no_memory();
        return lose_server();
    }
    pa_context_set_state_callback(context_, &ServerLink::on_context_state, this);
    on_server_default_ = false;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return lose_server();
    waiting_since_ = pa_rtclock_now();
    watch();
}

void ServerLink::make_stream() {
    pa_sample_spec sample_format{PA_SAMPLE_FLOAT32LE, kPreferredRate, kStereo};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Sound effects");
    stream_ = pa_stream_new_with_proplist(context_, "Sound effects", &sample_format, &map, props);
    pa_proplist_free(props);
    if (!stream_) return lose_server();
    pa_stream_set_state_callback(stream_, &ServerLink::on_stream_state, this);
    pa_stream_set_write_callback(stream_, &ServerLink::on_write_request, this);
    pa_stream_set_underflow_callback(stream_, &ServerLink::on_underflow, this);
    pa_stream_set_suspended_callback(stream_, &ServerLink::on_suspended, this);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLength, &sample_format));
    // No prebuffering: the stream starts when uncorked and plays on through
    // an underrun instead of waiting to refill. We cork it ourselves.
    attr.prebuf = 0;
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kMinimumRequest, &sample_format));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_FIX_RATE);
    const char* sink = on_server_default_ ? kServerDefaultSink : nullptr;
    if (pa_stream_connect_playback(stream_, sink, &attr, flags, nullptr, nullptr) < 0) return lose_server();
    waiting_since_ = pa_rtclock_now();
    watch();
}

// The stream is there: the mixer takes its rate, and whatever was written
// meanwhile starts now.
void ServerLink::stream_ready() {
    mixer_.start_stream(pa_stream_get_sample_spec(stream_)->rate);
    move_to(StreamState::Corked);
    no_memory_reported_ = false;
    if (mixer_.has_sound()) wake();
}

// The server ended the stream or would not make it; the connection still
// stands. A stream that played is made again at once and its voices play on
// where they were; one refused on the sink libpulse named is tried on the
// server's default; one refused there finds no sink to play on: the voices
// end on time as zombies, and the stream is tried again after
// kRetryInterval or at the next device_count().
void ServerLink::stream_ended() {
    const bool played = has_stream();
    if (!played && on_server_default_) {
        retire_stream();
        return move_to(StreamState::Refused);
    }
    if (!played) {
        on_server_default_ = true;
        report_missing_sink();
    }
    remake_stream();
}

// Lets go of the stream and makes a new one; the voices wait in their groups.
void ServerLink::remake_stream() {
    retire_stream();
    move_to(StreamState::Connecting);
}

// Everything the server holds for us goes with the connection; the voices
// play on as zombies, and the next attempt is due after kRetryInterval.
void ServerLink::lose_server() {
    retire_stream();
    retire_context();
    move_to(StreamState::Down);
}

void ServerLink::retry_later() {
    if (!retry_timer_)
        retry_timer_ = mainloop_.timer(kRetryInterval, &ServerLink::on_retry, this);
    else
        mainloop_.restart_timer(retry_timer_, kRetryInterval);
}

void ServerLink::on_retry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<ServerLink*>(self)->begin_attempt();
}

// The stream and the context are let go of with their callbacks cleared, so
// nothing of them reaches the link again; the step event unreferences them.
void ServerLink::retire_stream() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
    retired_stream_ = std::exchange(stream_, nullptr);
    request_step();
}

void ServerLink::retire_context() {
    if (ping_) {
        pa_operation_cancel(ping_);
        pa_operation_unref(std::exchange(ping_, nullptr));
    }
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    retired_context_ = std::exchange(context_, nullptr);
    request_step();
}

void ServerLink::drop_retired() {
    if (retired_stream_) {
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(retired_stream_))) pa_stream_disconnect(retired_stream_);
        pa_stream_unref(std::exchange(retired_stream_, nullptr));
    }
    if (retired_context_) {
        pa_context_disconnect(retired_context_);
        pa_context_unref(std::exchange(retired_context_, nullptr));
    }
}

// The link waits for the server while connecting or making the stream, and
// while the stream plays: for its requests, or for a ping's answer while the
// sink sleeps.
bool ServerLink::waits_for_server() const {
    return state_ == StreamState::Connecting || state_ == StreamState::Playing || state_ == StreamState::Trailing;
}

bool ServerLink::sink_suspended() const { return has_stream() && pa_stream_is_suspended(stream_) == 1; }

bool ServerLink::holds_voices() const { return forgotten_since_ || sink_suspended(); }

void ServerLink::ping() {
    if (ping_) return;
    ping_ = pa_context_get_server_info(context_, &ServerLink::on_ping, this);
}

void ServerLink::on_ping(pa_context*, const pa_server_info*, void* self) {
    auto& link = *static_cast<ServerLink*>(self);
    link.waiting_since_ = pa_rtclock_now();
    if (link.ping_) pa_operation_unref(std::exchange(link.ping_, nullptr));
}

// A sink that wakes asks for data again; until then a playing link pings.
void ServerLink::on_suspended(pa_stream*, void* self) {
    auto& link = *static_cast<ServerLink*>(self);
    link.waiting_since_ = pa_rtclock_now();
    if (link.waits_for_server()) link.watch();
}

// Keeps the watch timer running while the link waits for the server.
void ServerLink::watch() {
    if (watching_) return;
    watching_ = true;
    if (!watch_timer_)
        watch_timer_ = mainloop_.timer(kWatchInterval, &ServerLink::on_watch, this);
    else
        mainloop_.restart_timer(watch_timer_, kWatchInterval);
}

void ServerLink::on_watch(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto& link = *static_cast<ServerLink*>(self);
    link.watching_ = false;
    if (!link.waits_for_server()) return;
    const pa_usec_t now = pa_rtclock_now();
    if (now - link.waiting_since_ > kServerTimeout) return link.lose_server();
    if (link.has_stream()) link.check_stream(now);
    link.watch();
}

// A playing stream the server has asked nothing of lately: the server is
// pinged, a sleeping sink waited for, and a forgotten stream made again.
void ServerLink::check_stream(pa_usec_t now) {
    if (now - last_request_ < kWatchInterval) return;
    ping();
    if (sink_suspended() || now - last_request_ <= kServerTimeout) return;
    if (!forgotten_since_) {
        forgotten_since_ = now;
    } else if (now - *forgotten_since_ > kForgottenHold) {
        forgotten_since_.reset();
        mixer_.zombify_all();
    }
    remake_stream();
}

// Mixes the next `bytes` of the stream and sends them, a chunk at a time.
void ServerLink::fill(std::size_t bytes) {
    const std::size_t frame = kStereo * sizeof(float);
    const std::size_t chunk = mixer_.chunk_frames();
    std::size_t frames = bytes / frame;
    while (frames > 0) {
        void* data = nullptr;
        std::size_t size = std::min(frames, chunk) * frame;
        if (pa_stream_begin_write(stream_, &data, &size) < 0) return;
        const std::size_t n = std::min({size / frame, frames, chunk});
        if (n == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        mixer_.mix({static_cast<float*>(data), n * kStereo});
        if (pa_stream_write(stream_, data, n * frame, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        move_to(mixer_.quiet_for_a_chunk() ? StreamState::Trailing : StreamState::Playing);
        frames -= n;
    }
}

// Starts the stream, corked or holding only silence, with what the voices
// have, at once.
void ServerLink::wake() {
    forget(pa_stream_flush(stream_, nullptr, nullptr));
    move_to(StreamState::Playing);
    mixer_.restart_silence();
    waiting_since_ = last_request_ = pa_rtclock_now();
    fill(mixer_.chunk_frames() * kStereo * sizeof(float));
    forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // Should a server raise prebuf above what we asked for, this starts the
    // stream anyway.
    forget(pa_stream_trigger(stream_, nullptr, nullptr));
    watch();
}

// From a caller: the mainloop thread starts the stream as soon as it runs,
// once for any number of writes before then.
void ServerLink::sound_written() {
    if (wants_wake()) mainloop_.enable(wake_event_);
}

// The stream may have gone, or been started by a write request, and the
// sound may have been stopped, since the wake was asked for.
void ServerLink::on_wake(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    api->defer_enable(event, 0);
    auto& link = *static_cast<ServerLink*>(self);
    if (link.wants_wake() && link.mixer_.has_sound()) link.wake();
}

void ServerLink::sound_dropped() {
    if ((state_ == StreamState::Playing || state_ == StreamState::Trailing) && !mixer_.has_sound()) cut();
}

// Drops what the server still holds of a stopped sound, and what the
// resamplers hold of it.
void ServerLink::cut() {
    move_to(StreamState::Corked);
    forget(pa_stream_flush(stream_, nullptr, nullptr));
    mixer_.cut();
}

void ServerLink::on_context_state(pa_context* context, void* self) {
    auto& link = *static_cast<ServerLink*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        link.request_step();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        if (!room_for_a_server_pool()) link.report_no_memory();
        link.lose_server();
    }
}

// A stream that fails while its connection stands was refused or ended by
// the server; with a failed connection, the context's own callback has come
// first and let go of the stream.
void ServerLink::on_stream_state(pa_stream* pa, void* self) {
    auto& link = *static_cast<ServerLink*>(self);
    const pa_stream_state_t state = pa_stream_get_state(pa);
    if (state == PA_STREAM_READY)
        link.stream_ready();
    else if (!PA_STREAM_IS_GOOD(state) && PA_CONTEXT_IS_GOOD(pa_context_get_state(link.context_)))
        link.stream_ended();
    else if (!PA_STREAM_IS_GOOD(state))
        link.lose_server();
}

void ServerLink::on_write_request(pa_stream*, std::size_t bytes, void* self) {
    auto& link = *static_cast<ServerLink*>(self);
    if (link.state_ != StreamState::Playing && link.state_ != StreamState::Trailing) return;
    link.waiting_since_ = link.last_request_ = pa_rtclock_now();
    link.forgotten_since_.reset();
    link.fill(bytes);
    if (link.mixer_.quiet_long_enough_to_cork()) link.move_to(StreamState::Corked);
}

void ServerLink::on_underflow(pa_stream*, void*) { underruns.fetch_add(1, std::memory_order_relaxed); }

// libpulse makes no context, or loses one before it is ready, when it has no
// memory for its buffers (an address-space limit): the board is mute until
// that changes, so it says so, once until a stream is made again.
void ServerLink::report_no_memory() {
    if (no_memory_reported_) return;
    no_memory_reported_ = true;
    std::fputs(
        "sfxboard: no sound: no memory for the sound server's buffers"
        " (a limit on this user's address space?)\n",
        stderr);
}

// libpulse was told to play on a sink the server does not have (PULSE_SINK
// naming an unplugged device, a source, or nothing at all): the board plays
// on the default one instead and says so, once.
void ServerLink::report_missing_sink() {
    const char* named = std::getenv("PULSE_SINK");
    if (missing_sink_reported_ || !named) return;
    missing_sink_reported_ = true;
    std::fprintf(stderr, "sfxboard: no sound output \"%s\" (PULSE_SINK): playing on the default output\n", named);
}

std::uint64_t pulse_underruns() { return underruns.load(std::memory_order_relaxed); }

}  // namespace audio
