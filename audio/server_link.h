// The engine's link to the sound server, over libpulse: connecting,
// retrying, watching the server, and the life of the one stream the whole
// board plays through, which the mixer (audio/mixer.h) fills.
//
// Threads:
// - Callers (the backend's operations): take the mainloop lock (MainloopLock
//   on mainloop()) around every call below but start(), and never wait on
//   the mainloop's condition.
// - The libpulse mainloop thread (audio/pulse_mainloop.h): context and
//   stream callbacks, the mixing, the step, wake and timer events. It always
//   holds the mainloop lock.
// Locks: the mainloop lock guards every field of the link and of its mixer.
#pragma once

#include "audio/mixer.h"
#include "audio/pulse_mainloop.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <optional>

namespace audio {

// Where the engine stands with the server and its stream. Voices wait in
// their groups while Connecting, play in the three states with a stream, and
// are zombies in Down and Refused. It moves in move_to() alone:
// - Down or Refused -> Connecting: an attempt (the retry timer, a click);
// - Connecting -> Corked, when the stream is ready; -> Refused, when no sink
//   takes it; any state -> Down, when the server is lost;
// - Corked or Trailing -> Playing: a written buffer wakes the stream
//   (wants_wake());
// - Playing <-> Trailing, by the mixer's count of silence since the last sound;
// - Playing or Trailing -> Corked: silence long enough, or a stop that leaves
//   nothing to play;
// - a state with a stream -> Connecting: the stream is made again.
enum class StreamState {
    Down,        // no server; the retry timer or device_count() starts the next attempt
    Connecting,  // an attempt is due, or the context or the stream is being made
    Refused,     // the server is there but takes no stream; retried like Down
    Corked,      // the stream is there and corked, or not yet started
    Playing,     // the stream plays, sound in the server's buffer
    Trailing,    // the stream plays nothing but silence since a chunk or more
};

class ServerLink {
public:
    explicit ServerLink(Mixer& mixer) : mixer_(mixer) {}
    ~ServerLink();  // lets go of the server; the voices it had become zombies
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Starts the mainloop thread, which then makes the first attempt. False
    // leaves a link that is not to be used, and not even to be destroyed when
    // abandoned(): its mainloop may yet run and call it.
    bool start() { return mainloop_.start(&ServerLink::on_running, this); }
    bool abandoned() const { return mainloop_.abandoned(); }
    pa_threaded_mainloop* mainloop() const { return mainloop_.get(); }

    // Under the mainloop lock.
    StreamState state() const { return state_; }
    // Starts an attempt at the server now, when none is under way.
    void begin_attempt();
    // A voice has a buffer to play: a stream that is corked, or holds only
    // silence, starts with it at once.
    void sound_written();
    // A pause or reset dropped sound: when nothing is left to play, what was
    // already mixed goes at once rather than play on from the server's buffer.
    void sound_dropped();
    // The voices wait for the stream, however long: its sink sleeps, or it is
    // made again after the server forgot one.
    bool holds_voices() const;

private:
    void move_to(StreamState next);
    bool wants_wake() const { return state_ == StreamState::Corked || state_ == StreamState::Trailing; }
    bool has_stream() const;
    void request_step();
    void step();
    void connect();
    void make_stream();
    void stream_ready();
    void stream_ended();
    void lose_server();
    void remake_stream();
    void retire_stream();
    void retire_context();
    void drop_retired();
    void retry_later();
    void watch();
    void check_stream(pa_usec_t now);
    bool waits_for_server() const;
    bool sink_suspended() const;
    void ping();
    void fill(std::size_t bytes);
    void wake();
    void cut();
    void report_no_memory();
    void report_missing_sink();

    static void on_running(void* self);
    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* pa, void* self);
    static void on_write_request(pa_stream* pa, std::size_t bytes, void* self);
    static void on_underflow(pa_stream* pa, void* self);
    static void on_suspended(pa_stream* pa, void* self);
    static void on_ping(pa_context* context, const pa_server_info* info, void* self);
    static void on_step(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void on_wake(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void on_retry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void on_watch(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    Mixer& mixer_;
    // Stopped after the destructor has let go of every pulse object.
    PulseMainloop mainloop_;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    StreamState state_ = StreamState::Down;
    // Let go of, with no callback left, for the step event to unreference.
    // A new context or stream is made only by the step, after it has dropped
    // these, so there is never more than one of each.
    pa_context* retired_context_ = nullptr;
    pa_stream* retired_stream_ = nullptr;
    // Whether this connection's stream goes to the server's default sink,
    // since the server refused the sink libpulse named.
    bool on_server_default_ = false;
    pa_usec_t waiting_since_ = 0;   // start of the current wait for the server, or its last answer
    pa_usec_t last_request_ = 0;    // when the stream last asked for data, or was started
    pa_operation* ping_ = nullptr;  // a ping not yet answered
    // Since when streams are made again after the server forgot one.
    std::optional<pa_usec_t> forgotten_since_;
    pa_defer_event* step_event_ = nullptr;
    pa_defer_event* wake_event_ = nullptr;
    pa_time_event* retry_timer_ = nullptr;
    pa_time_event* watch_timer_ = nullptr;
    bool watching_ = false;  // the watch timer is due
    bool no_memory_reported_ = false;
    bool missing_sink_reported_ = false;
};

}  // namespace audio
