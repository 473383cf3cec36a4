// The Pulse backend: a small mixing engine on top of libpulse.
//
// Every open device is a voice. The whole board plays through one server
// stream of its own, float stereo at the rate of the sink it lands on, so the
// desktop's mixers show the program once, with its own volume and sink, and
// the server remembers both by the program (its application id; the stream
// has no media role, which would file it with the desktop's alert sounds).
// Voices of one sample format (rate, channels, bits) form a group: they are
// summed in their format, the sum is spread to stereo and brought to the
// stream's rate by the group's resampler, and the groups are added.
//
// The stream lives while the program runs. It is corked once nothing has
// sounded for a while, which costs the server nothing; until then it plays
// silence, so that on PipeWire the graph keeps the stream's short cycle
// between the clicks of a burst (a stream that starts waits out the cycle the
// graph runs at, and that of an idle desktop is long). The first buffer
// written while the stream is corked, or while it holds nothing but
// silence, wakes the mainloop thread, which flushes the silence, mixes the
// buffer and sends it at once, and uncorks the stream: a click on an idle
// board starts within a few milliseconds. A
// pause or reset that leaves nothing to play after dropping sound (a stop)
// corks and flushes at once, so what was already mixed does not play on out
// of the server's buffer. A paused voice plays nothing more: the
// layer has no restart. A part frame at the end of a buffer is completed by
// the next buffer's first bytes, as the clip's data runs on across buffers.
//
// No caller ever waits for the server. Connecting, reconnecting and making
// the stream happen on the mainloop thread; a voice opened meanwhile keeps
// its buffers until the stream is there and starts late. A connection or a
// stream not ready within kServerTimeout, or a playing stream the server
// stops answering for that long, counts as a lost server: the engine
// disconnects, so the server frees what it made for us whenever it wakes, and
// tries again every kRetryInterval. Voices of a lost server become zombies:
// their buffers come back when they would have finished playing, so no
// feeder waits for ever and clips end on time. device_count() starts an
// attempt at once when there is none, so the first click after the server's
// return is heard.
//
// A server that answers is not lost when it will not play:
// - A stream it refuses (the sink libpulse was told to use is not there) is
//   made again on the server's default sink, once per connection; refused
//   there too (no sink at all), the voices become zombies and the stream is
//   tried again every kRetryInterval and at device_count().
// - A stream it ends (killed, or its sink unloaded) is made again at once;
//   the voices keep their place and play on in it.
// - A suspended sink asks for nothing until it wakes: the stream says so, the
//   voices keep their buffers and their place (suspended() tells their
//   owners to wait), and a ping every kWatchInterval tells a sleeping sink
//   from a server that no longer answers.
// - A stream the server asks nothing of for kServerTimeout while it answers
//   pings has been forgotten (PipeWire leaves streams so when its session
//   manager dies, and says nothing): it is made again, its voices held as
//   for a suspended sink, until a stream is asked for data or for
//   kForgottenHold; then they become zombies, and later voices wait their
//   own turn.
// libpulse must not lose a context or a stream inside its own dispatch:
// every teardown is left to the step event, which also makes whatever
// context or stream is due next.
//
// Threads:
// - Callers: open, write, pause, reset, close and device_count. They take the
//   mainloop lock while they touch engine state and never wait on the
//   mainloop's condition. They do not mix: the play command's thread is the
//   GUI thread.
// - The libpulse mainloop thread: context and stream callbacks, the mixing
//   (in write requests and in the wake a caller's write asks for), the step
//   event and the timers. It always holds the mainloop lock.
//   Its start is checked with a handshake of the engine's own (`started_`),
//   since a mainloop whose thread does not run would answer nothing.
// - The notifier thread: hands buffers back to their owners. It never
//   touches engine state.
// - The priority request thread: asks once, at the start, for the mainloop
//   thread to be raised when it could not raise itself. It touches no engine
//   state and ends on its own; the engine joins it last.
// Locks: the mainloop lock guards every field of Engine, Group and Voice that
// can change after open. Notifier calls take the notifier's own mutex inside
// the mainloop lock; the notifier never takes the mainloop lock, and no
// callback of an owner runs under either. `start_mutex_` guards only the
// handshake.
#include "audio/backend.h"
#include "audio/mix.h"
#include "audio/mixing_priority.h"
#include "audio/notifier.h"
#include "audio/pulse_out_of_memory.h"
#include "audio/pulse_stats.h"
#include "audio/resampler.h"

#include <pulse/pulseaudio.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace audio {

namespace {

// Client buffer of the server stream. A buffer written while it plays waits
// behind this much; with every core busy, 10 ms ran dry now and then and
// 20 ms did not once the mixing thread was raised (raise_mixing_thread).
constexpr pa_usec_t kTargetLength = 20'000;
// The server asks for more once this much has played: small enough to keep
// the buffer near its target, large enough not to wake us for every sample.
constexpr pa_usec_t kMinimumRequest = 5'000;
// Silence written after the last sound before the stream is corked: far
// more than it takes to push the sound out of the stream's buffer and the
// sink's (each at most a target length), so corking cuts nothing off, and
// long enough to keep the stream running between the clicks of a burst.
constexpr pa_usec_t kSilenceBeforeCork = 3'000'000;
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
// tried again, and how often a waiting engine looks at the clock.
constexpr pa_usec_t kRetryInterval = 1'000'000;
constexpr pa_usec_t kWatchInterval = 250'000;
// How long voices wait for a forgotten stream to be taken up again: a
// server that links nothing would otherwise keep every clip for ever.
constexpr pa_usec_t kForgottenHold = 10'000'000;
// The mainloop thread answers its first call at once, even on a loaded
// machine well within this; one that has not does not run. A wrong verdict
// costs one click its sound, and the next one tries again.
constexpr auto kStartHandshake = std::chrono::seconds(1);
// What the stream asks for; FIX_RATE then takes the sink's rate instead.
constexpr std::uint32_t kPreferredRate = 48'000;
constexpr unsigned kStereo = 2;
// More than any WAV channel layout names; beyond it a format is refused.
constexpr unsigned kMaxChannels = 32;
constexpr std::size_t kMaxFrameBytes = kMaxChannels * 2;

std::atomic<std::uint64_t> underruns{0};

struct FormatKey {
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
    bool operator==(const FormatKey&) const = default;
};

mix::SampleType sample_type(const FormatKey& key) {
    return key.bits == 8 ? mix::SampleType::U8 : mix::SampleType::S16LE;
}

std::uint32_t frame_bytes(const FormatKey& key) { return key.channels * key.bits / 8u; }

struct Group;

struct Voice : Device {
    FormatKey key;
    DoneCallback callback;
    void* instance;
    Group* group = nullptr;  // null once a zombie
    // Written headers not yet taken for playing, linked through `reserved`.
    BufferHeader* head = nullptr;
    BufferHeader* tail = nullptr;
    std::uint32_t offset = 0;  // bytes of `head` already mixed
    // The start of a frame whose end is in the next buffer.
    std::array<std::uint8_t, kMaxFrameBytes> part{};
    std::uint32_t part_bytes = 0;
    bool paused = false;
    bool zombie = false;
    Notifier::Clock::time_point zombie_end;  // when a zombie's last buffer would have finished
};

// The voices of one format, and what brings their sum to the stream.
struct Group {
    FormatKey key;
    mix::StereoWeights weights;
    std::vector<Voice*> voices;
    std::unique_ptr<Resampler> resampler;  // null while the stream has this rate, or none yet
    std::uint32_t stream_rate = 0;         // what `resampler` converts to
    std::vector<std::int32_t> sum;         // one chunk of the format's frames
    std::vector<float> spread;             // the same frames in stereo
    std::size_t spread_used = 0;           // frames of `spread` the resampler has taken
    std::size_t spread_frames = 0;         // frames in `spread`
    std::vector<float> out;                // one chunk at the stream's rate
    std::size_t quiet_frames = 0;          // frames mixed without a sound since the last one
};

BufferHeader* next_of(const BufferHeader* header) { return static_cast<BufferHeader*>(header->reserved); }

// Operations are fire-and-forget here: none carries a callback that could
// outlive what it points to.
void forget(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
}

class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

// Where the engine stands with the server. Voices wait in their groups while
// Connecting and play while Ready; in Down and Refused they are zombies.
enum class Link {
    Down,        // no server; the retry timer or device_count() starts the next attempt
    Connecting,  // an attempt is due, or the context or the stream is being made
    Refused,     // the server is there but takes no stream; retried like Down
    Ready,       // the stream is there
};

// Where the stream is to play: where libpulse is told to (PULSE_SINK, the
// client configuration), else the server's default.
constexpr const char* kServerDefaultSink = "@DEFAULT_SINK@";

class Engine {
public:
    Engine();  // throws std::system_error when the notifier's thread cannot be made
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the mainloop thread and checks that it runs. False leaves an
    // engine that is not to be used, and not even to be destroyed when
    // abandoned(): its mainloop may yet run and call it.
    bool start();
    bool abandoned() const { return abandoned_; }

    unsigned device_count();
    Result open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance);
    Result write(Voice& voice, BufferHeader* header);
    Result pause(Voice& voice);
    Result reset(Voice& voice);
    Result close(Voice& voice);
    bool suspended(const Voice& voice);

private:
    // Everything below runs under the mainloop lock.
    void begin_attempt();
    void request_step();
    void step();
    void connect();
    void make_stream();
    void stream_ready();
    void stream_ended();
    void refuse_stream();
    void lose_server();
    void zombify_all();
    void retire_stream();
    void retire_context();
    void drop_retired();
    void retry_later();
    void remake_stream();
    void watch();
    void check_stream(pa_usec_t now);
    bool waits_for_server() const;
    bool sink_suspended() const;
    void ping();
    void report_no_memory();
    void report_missing_sink();
    Group* group_for(const FormatKey& key);
    bool fit_to_stream(Group& group);
    bool has_sound() const;
    bool holds_only_silence() const;
    void fill(std::size_t bytes);
    bool mix_group(Group& group, std::span<float> out);
    std::size_t mix_spread(Group& group, std::size_t frames);
    bool take_frames(Voice& voice, std::span<std::int32_t> sum);
    void wake();
    void request_wake();
    void cut_if_silent();
    void zombify(Voice& voice);
    void post_zombie(Voice& voice, BufferHeader* header, std::uint32_t bytes);
    pa_time_event* timer(pa_usec_t after, pa_time_event_cb_t callback);
    void restart_timer(pa_time_event* event, pa_usec_t after);

    static void on_started(pa_mainloop_api* api, void* self);
    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* pa, void* self);
    static void on_write_request(pa_stream* pa, std::size_t bytes, void* self);
    static void on_underflow(pa_stream* pa, void* self);
    static void on_suspended(pa_stream* pa, void* self);
    static void on_ping(pa_context* context, const pa_server_info* info, void* self);
    static void on_step(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void on_retry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void on_watch(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void on_wake_request(pa_mainloop_api* api, void* self);
    void raise_mixing_thread();

    // Declared first so it is destroyed last, after every pulse object.
    Notifier notifier_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Link link_ = Link::Down;
    // Let go of, with no callback left, for the step event to unreference.
    // A new context or stream is made only by the step, after it has dropped
    // these, so there is never more than one of each.
    pa_context* retired_context_ = nullptr;
    pa_stream* retired_stream_ = nullptr;
    // Whether this connection's stream goes to kServerDefaultSink, since the
    // server refused the sink libpulse named.
    bool on_server_default_ = false;
    pa_usec_t waiting_since_ = 0;   // start of the current wait for the server, or its last answer
    pa_usec_t last_request_ = 0;    // when the stream last asked for data, or was started
    pa_operation* ping_ = nullptr;  // a ping not yet answered
    bool forgotten_ = false;        // the stream is made again after the server forgot one
    pa_usec_t forgotten_since_ = 0;
    pa_defer_event* step_event_ = nullptr;
    pa_time_event* retry_timer_ = nullptr;
    pa_time_event* watch_timer_ = nullptr;
    bool watching_ = false;
    std::uint32_t stream_rate_ = 0;  // once the stream is ready
    std::size_t chunk_frames_ = 0;   // kTargetLength at the stream's rate
    std::size_t cork_after_frames_ = 0;
    std::vector<std::unique_ptr<Group>> groups_;
    bool corked_ = true;
    std::size_t silence_run_ = 0;  // frames of silence sent since the last sound
    bool cut_pending_ = false;     // a pause or reset dropped sound since the last sound was mixed
    bool wake_requested_ = false;  // the mainloop thread has a wake to run
    bool no_context_reported_ = false;
    bool missing_sink_reported_ = false;

    std::mutex start_mutex_;
    std::condition_variable started_signal_;
    bool started_ = false;
    bool abandoned_ = false;
    // Set once by the mainloop thread when it could not raise itself.
    std::thread priority_request_;
};

Engine::Engine() = default;

bool Engine::start() {
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return false;
    errno = 0;
    const bool started = pa_threaded_mainloop_start(mainloop_) == 0;
    if (!started) {
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        return false;
    }
    // libpulse takes pthread_create's error number for success, so a thread
    // refused by a limit on the user's threads shows only in the errno the
    // refused clone left. That mainloop holds a thread that never ran, which
    // cannot be freed: it is given up at once rather than after the
    // handshake's wait, which would stall the click that asked.
    if (errno == EAGAIN) {
        abandoned_ = true;
        return false;
    }
    {
        MainloopLock lock(mainloop_);
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
        step_event_ = api->defer_new(api, &Engine::on_step, this);
        api->defer_enable(step_event_, 0);
        pa_mainloop_api_once(api, &Engine::on_started, this);
    }
    std::unique_lock lock(start_mutex_);
    if (started_signal_.wait_for(lock, kStartHandshake, [this] { return started_; })) return true;
    // A mainloop whose thread may be stuck cannot be stopped safely; should
    // it run after all, it finds itself abandoned (under start_mutex_) and
    // does nothing.
    abandoned_ = true;
    return false;
}

void Engine::on_started(pa_mainloop_api*, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    {
        std::lock_guard lock(engine.start_mutex_);
        if (engine.abandoned_) return;
        engine.started_ = true;
    }
    engine.started_signal_.notify_one();
    engine.raise_mixing_thread();
    engine.begin_attempt();
}

// On the mainloop thread, which does the mixing: raised as far as the user
// allows (audio/mixing_priority.h). What waits on the bus runs on a thread of
// its own, so the first click's connect never waits for it.
void Engine::raise_mixing_thread() {
    if (raise_self_for_mixing()) return;
    try {
        priority_request_ = std::thread([mixing_thread = gettid()] {
            // Named apart from the mainloop thread it would otherwise inherit its name from.
            pthread_setname_np(pthread_self(), "sfx-priority");
            request_raise_for_mixing(mixing_thread);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the mixing thread stays as it is.
    }
}

Engine::~Engine() {
    if (mainloop_) {
        {
            MainloopLock lock(mainloop_);
            lose_server();
            drop_retired();
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
            if (step_event_) api->defer_free(step_event_);
            if (retry_timer_) api->time_free(retry_timer_);
            if (watch_timer_) api->time_free(watch_timer_);
        }
        pa_threaded_mainloop_stop(mainloop_);
        pa_threaded_mainloop_free(mainloop_);
    }
    if (priority_request_.joinable()) priority_request_.join();
}

// libpulse makes no context, or loses one before it is ready, when it has no
// memory for its buffers (an address-space limit): the board is mute until
// that changes, so it says so, once until a stream is made again.
void Engine::report_no_memory() {
    if (no_context_reported_) return;
    no_context_reported_ = true;
    std::fputs(
        "sfxboard: no sound: no memory for the sound server's buffers"
        " (a limit on this user's address space?)\n",
        stderr);
}

// A timer on the mainloop, by the monotonic clock.
pa_time_event* Engine::timer(pa_usec_t after, pa_time_event_cb_t callback) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, after);
    return pa_threaded_mainloop_get_api(mainloop_)->time_new(pa_threaded_mainloop_get_api(mainloop_), &when, callback,
                                                             this);
}

void Engine::restart_timer(pa_time_event* event, pa_usec_t after) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, after);
    pa_threaded_mainloop_get_api(mainloop_)->time_restart(event, &when);
}

// libpulse was told to play on a sink the server does not have (PULSE_SINK
// naming an unplugged device, a source, or nothing at all): the board plays
// on the default one instead and says so, once.
void Engine::report_missing_sink() {
    const char* named = std::getenv("PULSE_SINK");
    if (missing_sink_reported_ || !named) return;
    missing_sink_reported_ = true;
    std::fprintf(stderr, "sfxboard: no sound output \"%s\" (PULSE_SINK): playing on the default output\n", named);
}

// Starts an attempt at the server now, when none is under way.
void Engine::begin_attempt() {
    if (link_ != Link::Down && link_ != Link::Refused) return;
    link_ = Link::Connecting;
    waiting_since_ = pa_rtclock_now();
    request_step();
}

void Engine::request_step() { pa_threaded_mainloop_get_api(mainloop_)->defer_enable(step_event_, 1); }

void Engine::on_step(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    api->defer_enable(event, 0);
    static_cast<Engine*>(self)->step();
}

// Outside libpulse's dispatch: drops what was let go of, then makes what is
// due, a context or a stream on a ready one.
void Engine::step() {
    drop_retired();
    if (link_ != Link::Connecting) return;
    if (!context_) return connect();
    if (!stream_ && pa_context_get_state(context_) == PA_CONTEXT_READY) make_stream();
}

void Engine::connect() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, SFX_APP_NAME);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, SFX_APP_ID);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, SFX_APP_ID);
    pa_proplist_sets(props, "pulse.min.req", kPipeWireMinimum);
    pa_proplist_sets(props, "pulse.min.quantum", kPipeWireMinimum);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), SFX_APP_NAME, props);
    pa_proplist_free(props);
    if (!context_) {
        report_no_memory();
        return lose_server();
    }
    pa_context_set_state_callback(context_, &Engine::on_context_state, this);
    on_server_default_ = false;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return lose_server();
    waiting_since_ = pa_rtclock_now();
    watch();
}

void Engine::make_stream() {
    pa_sample_spec sample_format{PA_SAMPLE_FLOAT32LE, kPreferredRate, kStereo};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Sound effects");
    stream_ = pa_stream_new_with_proplist(context_, "Sound effects", &sample_format, &map, props);
    pa_proplist_free(props);
    if (!stream_) return lose_server();
    pa_stream_set_state_callback(stream_, &Engine::on_stream_state, this);
    pa_stream_set_write_callback(stream_, &Engine::on_write_request, this);
    pa_stream_set_underflow_callback(stream_, &Engine::on_underflow, this);
    pa_stream_set_suspended_callback(stream_, &Engine::on_suspended, this);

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

// The stream is there: the groups are fitted to its rate, and whatever was
// written meanwhile starts now.
void Engine::stream_ready() {
    stream_rate_ = pa_stream_get_sample_spec(stream_)->rate;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, stream_rate_, kStereo};
    chunk_frames_ = std::max<std::size_t>(pa_usec_to_bytes(kTargetLength, &spec) / pa_frame_size(&spec), 1);
    cork_after_frames_ = pa_usec_to_bytes(kSilenceBeforeCork, &spec) / pa_frame_size(&spec);
    for (auto& group : groups_)
        if (!fit_to_stream(*group))
            for (Voice* voice : std::vector(group->voices)) zombify(*voice);
    link_ = Link::Ready;
    no_context_reported_ = false;
    corked_ = true;
    if (has_sound()) wake();
}

// The server ended the stream or would not make it; the connection still
// stands. A stream that played is made again at once and its voices play on
// where they were; one refused on the sink libpulse named is tried on the
// server's default; one refused there finds no sink to play on.
void Engine::stream_ended() {
    const bool played = link_ == Link::Ready;
    if (!played && on_server_default_) {
        retire_stream();
        return refuse_stream();
    }
    if (!played) {
        on_server_default_ = true;
        report_missing_sink();
    }
    remake_stream();
}

// Lets go of the stream and makes a new one; the voices wait in their groups.
void Engine::remake_stream() {
    retire_stream();
    corked_ = true;
    cut_pending_ = false;
    link_ = Link::Connecting;
    waiting_since_ = pa_rtclock_now();
    request_step();
}

// No sink takes the stream: the voices end on time as zombies, and the
// stream is tried again after kRetryInterval or at the next device_count().
void Engine::refuse_stream() {
    forgotten_ = false;
    zombify_all();
    link_ = Link::Refused;
    retry_later();
}

// Everything the server holds for us goes with the connection; the voices
// play on as zombies, and the next attempt is due after kRetryInterval.
void Engine::lose_server() {
    forgotten_ = false;
    zombify_all();
    retire_stream();
    retire_context();
    link_ = Link::Down;
    corked_ = true;
    cut_pending_ = false;
    retry_later();
}

void Engine::zombify_all() {
    for (auto& group : groups_)
        for (Voice* voice : std::vector(group->voices)) zombify(*voice);
}

void Engine::retry_later() {
    if (!retry_timer_)
        retry_timer_ = timer(kRetryInterval, &Engine::on_retry);
    else
        restart_timer(retry_timer_, kRetryInterval);
}

// The stream and the context are let go of with their callbacks cleared, so
// nothing of them reaches the engine again; the step event unreferences them.
void Engine::retire_stream() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
    retired_stream_ = std::exchange(stream_, nullptr);
    request_step();
}

void Engine::retire_context() {
    if (ping_) {
        pa_operation_cancel(ping_);
        pa_operation_unref(std::exchange(ping_, nullptr));
    }
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    retired_context_ = std::exchange(context_, nullptr);
    request_step();
}

void Engine::drop_retired() {
    if (retired_stream_) {
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(retired_stream_))) pa_stream_disconnect(retired_stream_);
        pa_stream_unref(std::exchange(retired_stream_, nullptr));
    }
    if (retired_context_) {
        pa_context_disconnect(retired_context_);
        pa_context_unref(std::exchange(retired_context_, nullptr));
    }
}

// The engine waits for the server while connecting or making the stream, and
// while the stream plays: for its requests, or for a ping's answer while the
// sink sleeps.
bool Engine::waits_for_server() const { return link_ == Link::Connecting || (link_ == Link::Ready && !corked_); }

bool Engine::sink_suspended() const { return link_ == Link::Ready && pa_stream_is_suspended(stream_) == 1; }

void Engine::ping() {
    if (ping_) return;
    ping_ = pa_context_get_server_info(context_, &Engine::on_ping, this);
}

void Engine::on_ping(pa_context*, const pa_server_info*, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    engine.waiting_since_ = pa_rtclock_now();
    if (engine.ping_) pa_operation_unref(std::exchange(engine.ping_, nullptr));
}

// A sink that wakes asks for data again; until then a playing engine pings.
void Engine::on_suspended(pa_stream*, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    engine.waiting_since_ = pa_rtclock_now();
    if (engine.waits_for_server()) engine.watch();
}

// Keeps the watch timer running while the engine waits for the server.
void Engine::watch() {
    if (watching_) return;
    watching_ = true;
    if (!watch_timer_)
        watch_timer_ = timer(kWatchInterval, &Engine::on_watch);
    else
        restart_timer(watch_timer_, kWatchInterval);
}

void Engine::on_watch(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    engine.watching_ = false;
    if (!engine.waits_for_server()) return;
    const pa_usec_t now = pa_rtclock_now();
    if (now - engine.waiting_since_ > kServerTimeout) return engine.lose_server();
    if (engine.link_ == Link::Ready) engine.check_stream(now);
    engine.watch();
}

// A playing stream the server has asked nothing of lately: the server is
// pinged, a sleeping sink waited for, and a forgotten stream made again.
void Engine::check_stream(pa_usec_t now) {
    if (now - last_request_ < kWatchInterval) return;
    ping();
    if (sink_suspended() || now - last_request_ <= kServerTimeout) return;
    if (!forgotten_) {
        forgotten_ = true;
        forgotten_since_ = now;
    } else if (now - forgotten_since_ > kForgottenHold) {
        forgotten_ = false;
        zombify_all();
    }
    remake_stream();
}

void Engine::on_retry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<Engine*>(self)->begin_attempt();
}

Group* Engine::group_for(const FormatKey& key) {
    for (auto& group : groups_)
        if (group->key == key) return group.get();
    auto group = std::make_unique<Group>();
    group->key = key;
    group->weights = mix::stereo_weights(key.channels);
    if (link_ == Link::Ready && !fit_to_stream(*group)) return nullptr;
    groups_.push_back(std::move(group));
    return groups_.back().get();
}

// Sizes the group's buffers for the stream's rate and gives it a resampler
// when its rate is another. False when either cannot be had.
bool Engine::fit_to_stream(Group& group) {
    if (group.stream_rate == stream_rate_ && !group.out.empty()) return true;
    group.resampler.reset();
    if (group.key.rate != stream_rate_) {
        group.resampler = Resampler::make(group.key.rate, stream_rate_);
        if (!group.resampler) return false;
    }
    // Enough of the format's frames for a chunk at the stream's rate, and one
    // for the resampler's rounding.
    const std::size_t frames = chunk_frames_ * group.key.rate / stream_rate_ + 2;
    try {
        group.sum.assign(frames * group.key.channels, 0);
        group.spread.assign(frames * kStereo, 0);
        group.out.assign(chunk_frames_ * kStereo, 0);
    } catch (const std::bad_alloc&) {
        group.resampler.reset();
        group.out.clear();
        return false;
    }
    group.stream_rate = stream_rate_;
    group.spread_used = group.spread_frames = 0;
    return true;
}

bool Engine::has_sound() const {
    for (const auto& group : groups_)
        for (const Voice* voice : group->voices)
            if (voice->head && !voice->paused) return true;
    return false;
}

// Everything the server still has of the stream is silence, so a new sound
// may take its place at once.
bool Engine::holds_only_silence() const { return !corked_ && silence_run_ >= chunk_frames_; }

// Mixes the next `bytes` of the stream and sends them, a chunk at a time.
void Engine::fill(std::size_t bytes) {
    const std::size_t frame = kStereo * sizeof(float);
    std::size_t frames = bytes / frame;
    while (frames > 0) {
        void* data = nullptr;
        std::size_t size = std::min(frames, chunk_frames_) * frame;
        if (pa_stream_begin_write(stream_, &data, &size) < 0) return;
        const std::size_t n = std::min({size / frame, frames, chunk_frames_});
        if (n == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        std::span<float> out(static_cast<float*>(data), n * kStereo);
        std::fill(out.begin(), out.end(), 0.0f);
        bool sounded = false;
        for (auto& group : groups_) sounded |= mix_group(*group, out);
        if (pa_stream_write(stream_, data, n * frame, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        silence_run_ = sounded ? 0 : silence_run_ + n;
        if (sounded) cut_pending_ = false;
        frames -= n;
    }
}

// Adds the group's next `out.size() / 2` frames at the stream's rate to
// `out`. Returns whether any voice had frames. A group that has been quiet
// for a chunk has let its resampler's last sound out and is skipped.
bool Engine::mix_group(Group& group, std::span<float> out) {
    const std::size_t frames = out.size() / kStereo;
    if (group.out.empty() || (group.voices.empty() && group.quiet_frames >= chunk_frames_)) return false;
    bool sounded = false;
    std::size_t made = 0;
    while (made < frames) {
        if (group.spread_used == group.spread_frames) {
            // Only what this chunk still needs, so voices are not taken
            // further ahead of the stream than the resampler's rounding.
            const std::size_t wanted =
                group.resampler ? (frames - made) * group.key.rate / stream_rate_ + 1 : frames - made;
            const std::size_t mixed = mix_spread(group, std::min(wanted, group.spread.size() / kStereo));
            sounded |= mixed > 0;
        }
        std::size_t in = group.spread_frames - group.spread_used;
        std::size_t produced = frames - made;
        const float* from = &group.spread[group.spread_used * kStereo];
        if (group.resampler) {
            group.resampler->process(from, in, &group.out[made * kStereo], produced);
        } else {
            produced = in = std::min(in, produced);
            std::copy_n(from, in * kStereo, &group.out[made * kStereo]);
        }
        group.spread_used += in;
        made += produced;
        if (in == 0 && produced == 0) break;
    }
    mix::add_clipped(out.first(made * kStereo), std::span<const float>(group.out).first(made * kStereo));
    return sounded;
}

// Sums the group's voices for the next `frames` frames of its format into
// `spread`, in stereo. Returns how many frames had sound in any voice.
std::size_t Engine::mix_spread(Group& group, std::size_t frames) {
    std::span<std::int32_t> sum(group.sum.data(), frames * group.key.channels);
    std::fill(sum.begin(), sum.end(), 0);
    bool sounded = false;
    for (Voice* voice : group.voices)
        if (!voice->paused) sounded |= take_frames(*voice, sum);
    mix::to_stereo(sum, sample_type(group.key), group.weights, {group.spread.data(), frames * kStereo});
    group.spread_used = 0;
    group.spread_frames = frames;
    // A group quiet for a chunk has let its last sound out of the resampler,
    // which holds nothing but silence now: started afresh, it lets the new
    // sound out at once instead of after the filter's delay.
    if (sounded && group.resampler && group.quiet_frames >= chunk_frames_) group.resampler->restart();
    group.quiet_frames = sounded ? 0 : group.quiet_frames + frames * stream_rate_ / group.key.rate;
    return sounded ? frames : 0;
}

// Adds the voice's next frames to the front of `sum`. A header whose last
// byte is in goes back to its owner: its samples are in our hands.
bool Engine::take_frames(Voice& voice, std::span<std::int32_t> sum) {
    const std::uint32_t frame = frame_bytes(voice.key);
    const std::size_t channels = voice.key.channels;
    const std::size_t frames = sum.size() / channels;
    const mix::SampleType type = sample_type(voice.key);
    std::size_t done = 0;
    while (done < frames && voice.head) {
        BufferHeader* header = voice.head;
        const std::uint32_t left = header->length - voice.offset;
        if (voice.part_bytes > 0 || left < frame) {
            const std::uint32_t n = std::min(frame - voice.part_bytes, left);
            std::memcpy(voice.part.data() + voice.part_bytes, header->data + voice.offset, n);
            voice.part_bytes += n;
            voice.offset += n;
            if (voice.part_bytes == frame) {
                mix::accumulate(sum.subspan(done * channels, channels), {voice.part.data(), frame}, type);
                voice.part_bytes = 0;
                ++done;
            }
        } else {
            const std::size_t n = std::min<std::size_t>(left / frame, frames - done);
            mix::accumulate(sum.subspan(done * channels, n * channels), {header->data + voice.offset, n * frame}, type);
            voice.offset += static_cast<std::uint32_t>(n * frame);
            done += n;
        }
        if (voice.offset == header->length) {
            voice.head = next_of(header);
            if (!voice.head) voice.tail = nullptr;
            voice.offset = 0;
            notifier_.post(&voice, voice.callback, voice.instance, header);
        }
    }
    return done > 0;
}

// Starts the stream, corked or holding only silence, with what the voices
// have, at once.
void Engine::wake() {
    forget(pa_stream_flush(stream_, nullptr, nullptr));
    corked_ = false;
    silence_run_ = 0;
    waiting_since_ = last_request_ = pa_rtclock_now();
    fill(chunk_frames_ * kStereo * sizeof(float));
    forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // Should a server raise prebuf above what we asked for, this starts the
    // stream anyway.
    forget(pa_stream_trigger(stream_, nullptr, nullptr));
    watch();
}

// From a caller: the mainloop thread starts the stream as soon as it runs,
// once for any number of writes before then.
void Engine::request_wake() {
    if (wake_requested_) return;
    wake_requested_ = true;
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(mainloop_), &Engine::on_wake_request, this);
}

// The stream may have gone, or been started by a write request, and the
// sound may have been stopped, since the wake was asked for.
void Engine::on_wake_request(pa_mainloop_api*, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    engine.wake_requested_ = false;
    if (engine.link_ == Link::Ready && (engine.corked_ || engine.holds_only_silence()) && engine.has_sound())
        engine.wake();
}

// After a pause or reset: drops what the server still holds of a stopped
// sound once no voice has anything left to play, and what the resamplers
// hold of it. Sound mixed since the drop belongs to voices that play on, so
// it clears the cut.
void Engine::cut_if_silent() {
    if (corked_ || !cut_pending_ || has_sound()) return;
    cut_pending_ = false;
    corked_ = true;
    forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
    forget(pa_stream_flush(stream_, nullptr, nullptr));
    for (auto& group : groups_) {
        if (group->resampler) group->resampler->restart();
        group->spread_used = group->spread_frames = 0;
        group->quiet_frames = chunk_frames_;
    }
}

void Engine::zombify(Voice& voice) {
    if (voice.group) std::erase(voice.group->voices, &voice);
    voice.zombie = true;
    voice.group = nullptr;
    voice.zombie_end = Notifier::Clock::now();
    std::uint32_t offset = voice.offset;
    for (BufferHeader* header = voice.head; header;) {
        BufferHeader* next = next_of(header);
        post_zombie(voice, header, header->length - offset);
        offset = 0;
        header = next;
    }
    voice.head = voice.tail = nullptr;
    voice.offset = voice.part_bytes = 0;
}

// Returns a zombie's buffer when it would have finished playing.
void Engine::post_zombie(Voice& voice, BufferHeader* header, std::uint32_t bytes) {
    const std::uint64_t byte_rate = std::uint64_t{voice.key.rate} * frame_bytes(voice.key);
    voice.zombie_end = std::max(voice.zombie_end, Notifier::Clock::now()) +
                       std::chrono::nanoseconds(bytes * 1'000'000'000ull / byte_rate);
    notifier_.post(&voice, voice.callback, voice.instance, header, voice.zombie_end);
}

// Without a server an attempt starts at once, and the caller may open
// devices meanwhile: their sound starts when the server answers, or they come
// back on time as zombies when it does not.
unsigned Engine::device_count() {
    MainloopLock lock(mainloop_);
    begin_attempt();
    return 1;
}

Result Engine::open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    if (format.bits_per_sample != 8 && format.bits_per_sample != 16) return Result::BadFormat;
    if (format.channels > kMaxChannels || format.samples_per_sec > PA_RATE_MAX) return Result::BadFormat;
    const FormatKey key{format.samples_per_sec, format.channels, format.bits_per_sample};
    try {
        auto voice = std::make_unique<Voice>();
        voice->ops = &kSystemBackend;
        voice->key = key;
        voice->callback = callback;
        voice->instance = instance;

        MainloopLock lock(mainloop_);
        if (link_ == Link::Down) return Result::NoDevice;
        begin_attempt();
        Group* group = group_for(key);
        if (!group) return Result::BadFormat;
        group->voices.push_back(voice.get());
        voice->group = group;
        *device = voice.release();
        return Result::Ok;
    } catch (const std::bad_alloc&) {
        return Result::NoMemory;
    }
}

Result Engine::write(Voice& voice, BufferHeader* header) {
    MainloopLock lock(mainloop_);
    if (voice.zombie) {
        post_zombie(voice, header, header->length);
        return Result::Ok;
    }
    header->reserved = nullptr;
    if (voice.tail)
        voice.tail->reserved = header;
    else
        voice.head = header;
    voice.tail = header;
    if (link_ == Link::Ready && (corked_ || holds_only_silence()) && !voice.paused) request_wake();
    return Result::Ok;
}

Result Engine::pause(Voice& voice) {
    MainloopLock lock(mainloop_);
    const bool dropped = !voice.paused && voice.head;
    voice.paused = true;
    if (dropped && link_ == Link::Ready) {
        cut_pending_ = true;
        cut_if_silent();
    }
    return Result::Ok;
}

Result Engine::reset(Voice& voice) {
    {
        MainloopLock lock(mainloop_);
        const bool dropped = voice.head != nullptr;
        for (BufferHeader* header = voice.head; header;) {
            BufferHeader* next = next_of(header);
            notifier_.post(&voice, voice.callback, voice.instance, header);
            header = next;
        }
        voice.head = voice.tail = nullptr;
        voice.offset = voice.part_bytes = 0;
        // A zombie's next buffer then plays from now on, after nothing.
        voice.zombie_end = Notifier::Clock::now();
        if (dropped && link_ == Link::Ready) {
            cut_pending_ = true;
            cut_if_silent();
        }
    }
    notifier_.hurry(&voice);
    return Result::Ok;
}

Result Engine::close(Voice& voice) {
    reset(voice);
    {
        MainloopLock lock(mainloop_);
        if (voice.group) std::erase(voice.group->voices, &voice);
    }
    notifier_.drain(&voice);
    delete &voice;
    return Result::Ok;
}

// A voice of a stream whose sink sleeps, or that is made again after the
// server forgot one, keeps its buffers until a stream plays.
bool Engine::suspended(const Voice& voice) {
    MainloopLock lock(mainloop_);
    return voice.group && (forgotten_ || sink_suspended());
}

void Engine::on_context_state(pa_context* context, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        engine.request_step();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        if (!room_for_a_server_pool()) engine.report_no_memory();
        engine.lose_server();
    }
}

// A stream that fails while its connection stands was refused or ended by
// the server; with a failed connection, the context's own callback has come
// first and let go of the stream.
void Engine::on_stream_state(pa_stream* pa, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    const pa_stream_state_t state = pa_stream_get_state(pa);
    if (state == PA_STREAM_READY)
        engine.stream_ready();
    else if (!PA_STREAM_IS_GOOD(state) && PA_CONTEXT_IS_GOOD(pa_context_get_state(engine.context_)))
        engine.stream_ended();
    else if (!PA_STREAM_IS_GOOD(state))
        engine.lose_server();
}

void Engine::on_write_request(pa_stream*, std::size_t bytes, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    if (engine.corked_) return;
    engine.waiting_since_ = engine.last_request_ = pa_rtclock_now();
    engine.forgotten_ = false;
    engine.fill(bytes);
    if (engine.silence_run_ >= engine.cork_after_frames_) {
        engine.corked_ = true;
        forget(pa_stream_cork(engine.stream_, 1, nullptr, nullptr));
    }
}

void Engine::on_underflow(pa_stream*, void*) { underruns.fetch_add(1, std::memory_order_relaxed); }

// The engine, made on first use. One whose threads cannot be made now is
// tried again at the next call, so the board sounds once the limit is gone.
std::mutex engine_mutex;
std::unique_ptr<Engine> the_engine;

Engine* engine() {
    std::lock_guard lock(engine_mutex);
    if (the_engine) return the_engine.get();
    // Once, before libpulse's first allocation; a failed start is retried at
    // every click, the handler stays.
    static const bool out_of_memory_fatal = (make_library_out_of_memory_fatal(), true);
    (void)out_of_memory_fatal;
    try {
        auto made = std::make_unique<Engine>();
        if (!made->start()) {
            if (made->abandoned()) made.release();
            return nullptr;
        }
        the_engine = std::move(made);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return the_engine.get();
}

Voice& voice_of(Device* device) { return static_cast<Voice&>(*device); }

unsigned pulse_device_count() {
    Engine* e = engine();
    return e ? e->device_count() : 0;
}

Result pulse_open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    Engine* e = engine();
    return e ? e->open(device, format, callback, instance) : Result::NoDevice;
}

// A device exists only once the engine does.
Result pulse_write(Device* device, BufferHeader* header) { return the_engine->write(voice_of(device), header); }

Result pulse_pause(Device* device) { return the_engine->pause(voice_of(device)); }

Result pulse_reset(Device* device) { return the_engine->reset(voice_of(device)); }

Result pulse_close(Device* device) { return the_engine->close(voice_of(device)); }

bool pulse_suspended(Device* device) { return the_engine->suspended(voice_of(device)); }

}  // namespace

const BackendOps kSystemBackend{
    pulse_device_count, pulse_open, pulse_write, pulse_pause, pulse_reset, pulse_close, pulse_suspended,
};

std::uint64_t pulse_underruns() { return underruns.load(std::memory_order_relaxed); }

}  // namespace audio
