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
// stops asking data of for that long, counts as a lost server: the engine
// disconnects, so the server frees what it made for us whenever it wakes, and
// tries again every kRetryInterval. Voices of a lost server become zombies:
// their buffers come back when they would have finished playing, so no
// feeder waits for ever and clips end on time. device_count() starts an
// attempt at once when there is none, so the first click after the server's
// return is heard.
//
// Threads:
// - Callers: open, write, pause, reset, close and device_count. They take the
//   mainloop lock while they touch engine state and never wait on the
//   mainloop's condition. They do not mix: the play command's thread is the
//   GUI thread.
// - The libpulse mainloop thread: context and stream callbacks, the mixing
//   (in write requests and in the wake a caller's write asks for) and the
//   timers. It always holds the mainloop lock.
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
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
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
// Longest wait for the server to connect, make the stream or ask for data
// while playing: a refused connection fails in milliseconds, and a server
// that answers nothing for this long is taken as gone.
constexpr pa_usec_t kServerTimeout = 1'500'000;
// How often a server that is not there is tried again, and how often a
// waiting engine looks at the clock.
constexpr pa_usec_t kRetryInterval = 1'000'000;
constexpr pa_usec_t kWatchInterval = 250'000;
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

enum class Link {
    Down,        // no server; the retry timer or device_count() starts the next attempt
    Connecting,  // an attempt is due, or the context or the stream is being made
    Ready,       // the stream is there
};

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

private:
    // Everything below runs under the mainloop lock.
    void connect();
    void make_stream();
    void stream_ready();
    void lose_server();
    void drop_stream();
    void drop_context();
    void watch();
    void report_no_context();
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
    static void on_retry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void on_watch(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void on_connect_request(pa_mainloop_api* api, void* self);
    static void on_wake_request(pa_mainloop_api* api, void* self);
    void raise_mixing_thread();

    // Declared first so it is destroyed last, after every pulse object.
    Notifier notifier_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Link link_ = Link::Down;
    pa_usec_t waiting_since_ = 0;  // start of the current wait for the server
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
        pa_mainloop_api_once(pa_threaded_mainloop_get_api(mainloop_), &Engine::on_started, this);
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
    engine.connect();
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
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
            if (retry_timer_) api->time_free(retry_timer_);
            if (watch_timer_) api->time_free(watch_timer_);
        }
        pa_threaded_mainloop_stop(mainloop_);
        pa_threaded_mainloop_free(mainloop_);
    }
    if (priority_request_.joinable()) priority_request_.join();
}

// libpulse makes no context only when it has no memory for its buffers (an
// address-space limit): the board is mute until that changes, so it says so,
// once until a stream is made again.
void Engine::report_no_context() {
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

void Engine::connect() {
    if (context_) return;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, SFX_APP_NAME);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, SFX_APP_ID);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, SFX_APP_ID);
    pa_proplist_sets(props, "pulse.min.req", kPipeWireMinimum);
    pa_proplist_sets(props, "pulse.min.quantum", kPipeWireMinimum);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), SFX_APP_NAME, props);
    pa_proplist_free(props);
    if (!context_) {
        report_no_context();
        return lose_server();
    }
    pa_context_set_state_callback(context_, &Engine::on_context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return lose_server();
    link_ = Link::Connecting;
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

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLength, &sample_format));
    // No prebuffering: the stream starts when uncorked and plays on through
    // an underrun instead of waiting to refill. We cork it ourselves.
    attr.prebuf = 0;
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kMinimumRequest, &sample_format));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_FIX_RATE);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) return lose_server();
    waiting_since_ = pa_rtclock_now();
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

// Everything the server holds for us goes with the connection; the voices
// play on as zombies, and the next attempt is due after kRetryInterval.
void Engine::lose_server() {
    for (auto& group : groups_)
        for (Voice* voice : std::vector(group->voices)) zombify(*voice);
    drop_stream();
    drop_context();
    link_ = Link::Down;
    corked_ = true;
    cut_pending_ = false;
    if (!retry_timer_)
        retry_timer_ = timer(kRetryInterval, &Engine::on_retry);
    else
        restart_timer(retry_timer_, kRetryInterval);
}

void Engine::drop_stream() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void Engine::drop_context() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

// Keeps the watch timer running while the engine waits for the server:
// connecting, or playing and expecting its requests.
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
    const bool waiting = engine.link_ == Link::Connecting || (engine.link_ == Link::Ready && !engine.corked_);
    if (!waiting) return;
    if (pa_rtclock_now() - engine.waiting_since_ > kServerTimeout) return engine.lose_server();
    engine.watch();
}

void Engine::on_retry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<Engine*>(self)->connect();
}

void Engine::on_connect_request(pa_mainloop_api*, void* self) { static_cast<Engine*>(self)->connect(); }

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
    waiting_since_ = pa_rtclock_now();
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
    if (link_ == Link::Down) {
        link_ = Link::Connecting;
        waiting_since_ = pa_rtclock_now();
        pa_mainloop_api_once(pa_threaded_mainloop_get_api(mainloop_), &Engine::on_connect_request, this);
    }
    return 1;
}

Result Engine::open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    if (format.bits_per_sample != 8 && format.bits_per_sample != 16) return Result::BadFormat;
    if (format.channels > kMaxChannels || format.samples_per_sec > PA_RATE_MAX) return Result::BadFormat;
    const FormatKey key{format.samples_per_sec, format.channels, format.bits_per_sample};
    try {
        auto voice = std::make_unique<Voice>();
        voice->ops = &kPulseBackend;
        voice->key = key;
        voice->callback = callback;
        voice->instance = instance;

        MainloopLock lock(mainloop_);
        if (link_ == Link::Down) return Result::NoDevice;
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

void Engine::on_context_state(pa_context* context, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY && !engine.stream_)
        engine.make_stream();
    else if (!PA_CONTEXT_IS_GOOD(state))
        engine.lose_server();
}

void Engine::on_stream_state(pa_stream* pa, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    const pa_stream_state_t state = pa_stream_get_state(pa);
    if (state == PA_STREAM_READY)
        engine.stream_ready();
    else if (!PA_STREAM_IS_GOOD(state))
        engine.lose_server();
}

void Engine::on_write_request(pa_stream*, std::size_t bytes, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    if (engine.corked_) return;
    engine.waiting_since_ = pa_rtclock_now();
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

}  // namespace

const BackendOps kPulseBackend{
    pulse_device_count, pulse_open, pulse_write, pulse_pause, pulse_reset, pulse_close,
};

std::uint64_t pulse_underruns() { return underruns.load(std::memory_order_relaxed); }

}  // namespace audio
