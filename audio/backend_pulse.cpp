// The Pulse backend: a small mixing engine on top of libpulse.
//
// Every open device is a voice. Voices of one sample format (rate, channels,
// bits) are summed into one long-lived, low-latency server stream for that
// format, and the server converts each stream to the sink. One stream per
// format rather than per clip keeps hundreds of clips within PulseAudio's
// 32-stream mixing limit and spares each click a stream open (up to 17 ms on
// PipeWire).
//
// A stream is corked while none of its voices has anything to play. The first
// buffer written to a corked stream flushes the stale silence, is mixed and
// sent at once, and the stream is uncorked: a click on an idle board starts
// within a few milliseconds. A format unused for a while gives its stream back.
//
// A pause or reset that leaves a stream with nothing to play after dropping
// sound (a stop) corks and flushes it at once: what was already mixed would
// otherwise play out of the server's buffer for up to a target length after
// the stop. A paused voice plays nothing more: the layer has no restart.
//
// When the server goes away, the voices become zombies: their buffers come
// back when they would have finished playing, so no feeder waits forever and
// clips end on time. They stay zombies until closed; device_count()
// reconnects, and the next open sounds again.
//
// Threads:
// - Callers: open, write, pause, reset, close and device_count. They take the
//   mainloop lock while they touch engine state, and wait on the mainloop's
//   condition for the server.
// - The libpulse mainloop thread: context and stream callbacks, the mixing
//   (in write requests) and the timers. It always holds the mainloop lock.
// - The notifier thread: hands buffers back to their owners. It never
//   touches engine state.
// - The priority request thread: asks once, at the start, for the mainloop
//   thread to be raised when it could not raise itself. It touches no engine
//   state and ends on its own; the engine joins it last.
// Locks: the mainloop lock guards every field of Engine, Stream and Voice
// that can change after open. Notifier calls take the notifier's own mutex
// inside the mainloop lock; the notifier never takes the mainloop lock, and
// no callback of an owner runs under either.
#include "audio/backend.h"
#include "audio/mix.h"
#include "audio/mixing_priority.h"
#include "audio/notifier.h"
#include "audio/pulse_stats.h"

#include <pulse/pulseaudio.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace audio {

namespace {

// Client buffer of each server stream. A buffer written to a stream that is
// already playing waits behind this much; with every core busy, 10 ms ran
// dry now and then and 20 ms did not once the mixing thread was raised
// (raise_mixing_thread); a longer buffer did not help an unraised one.
constexpr pa_usec_t kTargetLength = 20'000;
// The server asks for more once this much has played: small enough to keep
// the buffer near its target, large enough not to wake us for every sample.
constexpr pa_usec_t kMinimumRequest = 5'000;
// Silence written after the last sound before a stream is corked: it pushes
// the sound out of the stream's buffer and the sink's (each at most a target
// length) with room to spare, so corking cuts nothing off.
constexpr pa_usec_t kSilenceBeforeCork = 60'000;
// A format unused this long gives its stream back to the server. A board
// tends to play the same few formats again and again.
constexpr pa_usec_t kIdleStreamLifetime = 30'000'000;
// Longest wait for the server to connect or to create a stream: a refused
// connection fails in milliseconds, a hung server must not hang the caller.
constexpr pa_usec_t kServerTimeout = 1'500'000;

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

std::uint32_t frame_bytes(const FormatKey& key) {
    return key.channels * key.bits / 8u;
}

class Engine;
struct Stream;

struct Voice : Device {
    FormatKey key;
    DoneCallback callback;
    void* instance;
    Stream* stream = nullptr;  // null once a zombie
    // Written headers not yet taken for playing, linked through `reserved`.
    BufferHeader* head = nullptr;
    BufferHeader* tail = nullptr;
    std::uint32_t offset = 0;  // bytes of `head` already mixed
    bool paused = false;
    bool zombie = false;
    Notifier::Clock::time_point zombie_end;  // when a zombie's last buffer would have finished
};

struct Stream {
    Engine* engine;  // for the mainloop's callbacks
    FormatKey key;
    pa_stream* pa = nullptr;
    std::vector<Voice*> voices;
    std::vector<std::int32_t> accumulator;  // one chunk of samples
    std::size_t target_bytes;               // kTargetLength in this format
    std::size_t cork_after_bytes;           // kSilenceBeforeCork in this format
    std::size_t silence_run = 0;            // bytes of silence written since the last sound
    bool corked = true;
    bool cut_pending = false;  // a pause or reset dropped sound since the last sound was mixed
    pa_time_event* idle_timer = nullptr;  // armed while no voice is open
};

BufferHeader* next_of(const BufferHeader* header) {
    return static_cast<BufferHeader*>(header->reserved);
}

// The bytes of `header` that are played: a trailing part frame is not.
std::uint32_t whole_bytes(const BufferHeader* header, std::uint32_t frame) {
    return header->length - header->length % frame;
}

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

// Wakes the mainloop's waiters once a timeout has passed, so that no wait for
// the server is unbounded. Lives under the mainloop lock.
class Deadline {
public:
    Deadline(pa_threaded_mainloop* mainloop, const pa_context* context, pa_usec_t timeout)
        : mainloop_(mainloop),
          event_(pa_context_rttime_new(context, pa_rtclock_now() + timeout, &Deadline::fire, this)) {}
    ~Deadline() {
        if (event_) pa_threaded_mainloop_get_api(mainloop_)->time_free(event_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool passed() const { return passed_; }

private:
    static void fire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        auto& deadline = *static_cast<Deadline*>(self);
        deadline.passed_ = true;
        pa_threaded_mainloop_signal(deadline.mainloop_, 0);
    }

    pa_threaded_mainloop* mainloop_;
    pa_time_event* event_;
    bool passed_ = false;
};

bool connecting(pa_context_state_t state) {
    return state == PA_CONTEXT_UNCONNECTED || state == PA_CONTEXT_CONNECTING ||
           state == PA_CONTEXT_AUTHORIZING || state == PA_CONTEXT_SETTING_NAME;
}

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    unsigned device_count();
    Result open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance);
    Result write(Voice& voice, BufferHeader* header);
    Result pause(Voice& voice);
    Result reset(Voice& voice);
    Result close(Voice& voice);

private:
    // Everything below runs under the mainloop lock.
    bool ready() const;
    bool connect();
    void drop_context();
    Stream* find_stream(const FormatKey& key);
    Stream* stream_for(const FormatKey& key, Result& result);
    Stream* make_stream(const FormatKey& key, Result& result);
    void free_stream(Stream& stream);
    void lose_stream(Stream& stream);
    void fill(Stream& stream, std::size_t bytes);
    bool mix_chunk(Stream& stream, std::span<std::uint8_t> out);
    bool take_frames(Voice& voice, std::span<std::int32_t> accumulator);
    void wake(Stream& stream);
    void cut_if_silent(Stream& stream);
    void zombify(Voice& voice);
    void post_zombie(Voice& voice, BufferHeader* header, std::uint32_t bytes);

    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* pa, void* stream);
    static void on_write_request(pa_stream* pa, std::size_t bytes, void* stream);
    static void on_underflow(pa_stream* pa, void* stream);
    static void on_idle_timeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                                void* stream);
    static void raise_mixing_thread(pa_mainloop_api* api, void* self);

    // Declared first so it is destroyed last, after every pulse object.
    Notifier notifier_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    std::vector<std::unique_ptr<Stream>> streams_;
    // Set once by the mainloop thread when it could not raise itself.
    std::thread priority_request_;
};

// On the mainloop thread, which does the mixing: raised as far as the user
// allows (audio/mixing_priority.h). What waits on the bus runs on a thread of
// its own, so the first click's connect never waits for it.
void Engine::raise_mixing_thread(pa_mainloop_api*, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    if (raise_self_for_mixing()) return;
    try {
        engine.priority_request_ = std::thread([mixing_thread = gettid()] {
            // Named apart from the mainloop thread it would otherwise inherit its name from.
            pthread_setname_np(pthread_self(), "sfx-priority");
            request_raise_for_mixing(mixing_thread);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the mixing thread stays as it is.
    }
}

Engine::Engine() {
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return;
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        return;
    }
    MainloopLock lock(mainloop_);
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(mainloop_), &Engine::raise_mixing_thread, this);
    connect();
}

Engine::~Engine() {
    if (!mainloop_) return;
    {
        MainloopLock lock(mainloop_);
        while (!streams_.empty()) lose_stream(*streams_.back());
        // No context is left when the server was gone at the last connect.
        if (context_) drop_context();
    }
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    if (priority_request_.joinable()) priority_request_.join();
}

bool Engine::ready() const {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool Engine::connect() {
    if (ready()) return true;
    if (context_ && !connecting(pa_context_get_state(context_))) drop_context();
    if (!context_) {
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "sfxboard");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "sfxboard");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "sfxboard");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), "sfxboard", props);
        pa_proplist_free(props);
        if (!context_) return false;
        pa_context_set_state_callback(context_, &Engine::on_context_state, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            drop_context();
            return false;
        }
    }
    // Another caller may be connecting the same context; whoever times out
    // first drops it, so look at `context_` afresh after every wake.
    Deadline deadline(mainloop_, context_, kServerTimeout);
    while (context_ && connecting(pa_context_get_state(context_)) && !deadline.passed())
        pa_threaded_mainloop_wait(mainloop_);
    if (ready()) return true;
    if (context_) drop_context();
    return false;
}

// Only called with no streams left: they go when the context fails.
void Engine::drop_context() {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

Stream* Engine::find_stream(const FormatKey& key) {
    auto it = std::find_if(streams_.begin(), streams_.end(), [&](const auto& s) { return s->key == key; });
    return it == streams_.end() ? nullptr : it->get();
}

// The ready stream for `key`, made if need be. Streams can vanish while we
// wait (server loss, another caller's timeout), so each wake looks afresh.
Stream* Engine::stream_for(const FormatKey& key, Result& result) {
    Deadline deadline(mainloop_, context_, kServerTimeout);
    bool made = false;
    for (;;) {
        Stream* stream = find_stream(key);
        if (stream && pa_stream_get_state(stream->pa) == PA_STREAM_READY) return stream;
        if (!stream) {
            if (made || !ready()) {
                result = ready() ? Result::BadFormat : Result::NoDevice;
                return nullptr;
            }
            stream = make_stream(key, result);
            if (!stream) return nullptr;
            made = true;
        }
        if (deadline.passed()) {
            // Still being created, so no voice uses it yet.
            free_stream(*stream);
            result = Result::NoDevice;
            return nullptr;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
}

// At least a frame, so that even an absurdly low rate gets played.
std::size_t bytes_for(pa_usec_t duration, const pa_sample_spec& sample_format) {
    return std::max(pa_usec_to_bytes(duration, &sample_format), pa_frame_size(&sample_format));
}

std::string stream_name(const FormatKey& key) {
    std::string layout = key.channels == 1   ? "mono"
                         : key.channels == 2 ? "stereo"
                                             : std::to_string(key.channels) + " channels";
    return "Sound effects " + std::to_string(key.rate) + " Hz " + layout + " " + std::to_string(key.bits) + "-bit";
}

Stream* Engine::make_stream(const FormatKey& key, Result& result) {
    result = Result::BadFormat;
    if (key.channels > PA_CHANNELS_MAX) return nullptr;
    pa_sample_spec sample_format{};
    sample_format.format = key.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sample_format.rate = key.rate;
    sample_format.channels = static_cast<std::uint8_t>(key.channels);
    if (!pa_sample_spec_valid(&sample_format)) return nullptr;
    // WAV files without a channel mask use this order.
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sample_format.channels, PA_CHANNEL_MAP_WAVEEX);

    // Listed first: the only step that can throw, with nothing to undo yet.
    streams_.push_back(std::make_unique<Stream>());
    Stream& stream = *streams_.back();
    stream.engine = this;
    stream.key = key;
    stream.target_bytes = bytes_for(kTargetLength, sample_format);
    stream.cork_after_bytes = bytes_for(kSilenceBeforeCork, sample_format);
    stream.accumulator.resize(stream.target_bytes / mix::bytes_per_sample(sample_type(key)));

    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    stream.pa = pa_stream_new_with_proplist(context_, stream_name(key).c_str(), &sample_format, &map, props);
    pa_proplist_free(props);
    if (!stream.pa) {
        streams_.pop_back();
        return nullptr;
    }
    pa_stream_set_state_callback(stream.pa, &Engine::on_stream_state, &stream);
    pa_stream_set_write_callback(stream.pa, &Engine::on_write_request, &stream);
    pa_stream_set_underflow_callback(stream.pa, &Engine::on_underflow, &stream);

    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(stream.target_bytes);
    // No prebuffering: the stream starts when uncorked and plays on through
    // an underrun instead of waiting to refill. We cork it ourselves.
    attr.prebuf = 0;
    attr.minreq = static_cast<std::uint32_t>(bytes_for(kMinimumRequest, sample_format));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream.pa, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        free_stream(stream);
        return nullptr;
    }
    return &stream;
}

void Engine::free_stream(Stream& stream) {
    if (stream.idle_timer) pa_threaded_mainloop_get_api(mainloop_)->time_free(stream.idle_timer);
    pa_stream_set_state_callback(stream.pa, nullptr, nullptr);
    pa_stream_set_write_callback(stream.pa, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream.pa, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream.pa))) pa_stream_disconnect(stream.pa);
    pa_stream_unref(stream.pa);
    std::erase_if(streams_, [&](const auto& s) { return s.get() == &stream; });
}

void Engine::lose_stream(Stream& stream) {
    for (Voice* voice : stream.voices) zombify(*voice);
    free_stream(stream);
}

// Mixes the next `bytes` of the stream and sends them, a chunk at a time.
void Engine::fill(Stream& stream, std::size_t bytes) {
    const std::size_t frame = frame_bytes(stream.key);
    const std::size_t chunk = stream.target_bytes - stream.target_bytes % frame;
    bytes -= bytes % frame;
    while (bytes > 0) {
        void* data = nullptr;
        std::size_t size = std::min(bytes, chunk);
        if (pa_stream_begin_write(stream.pa, &data, &size) < 0) return;
        size = std::min(size, std::min(bytes, chunk));
        size -= size % frame;
        if (size == 0) {
            pa_stream_cancel_write(stream.pa);
            return;
        }
        bool sounded = mix_chunk(stream, {static_cast<std::uint8_t*>(data), size});
        if (pa_stream_write(stream.pa, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        stream.silence_run = sounded ? 0 : stream.silence_run + size;
        if (sounded) stream.cut_pending = false;
        bytes -= size;
    }
}

// Sums every playing voice into `out`. Returns whether any voice had frames.
bool Engine::mix_chunk(Stream& stream, std::span<std::uint8_t> out) {
    const mix::SampleType type = sample_type(stream.key);
    std::span<std::int32_t> accumulator(stream.accumulator.data(), out.size() / mix::bytes_per_sample(type));
    std::fill(accumulator.begin(), accumulator.end(), 0);
    bool sounded = false;
    for (Voice* voice : stream.voices)
        if (!voice->paused) sounded |= take_frames(*voice, accumulator);
    mix::saturate(accumulator, out, type);
    return sounded;
}

// Adds the voice's next frames to the front of `accumulator`. A header whose
// last frame is in goes back to its owner: its samples are in our hands.
bool Engine::take_frames(Voice& voice, std::span<std::int32_t> accumulator) {
    const std::uint32_t frame = frame_bytes(voice.key);
    const std::size_t frames = accumulator.size() / voice.key.channels;
    std::size_t done = 0;
    while (done < frames && voice.head) {
        BufferHeader* header = voice.head;
        const std::uint32_t end = whole_bytes(header, frame);
        const std::size_t n = std::min<std::size_t>((end - voice.offset) / frame, frames - done);
        mix::accumulate(accumulator.subspan(done * voice.key.channels, n * voice.key.channels),
                        {header->data + voice.offset, n * frame}, sample_type(voice.key));
        voice.offset += static_cast<std::uint32_t>(n * frame);
        done += n;
        if (voice.offset == end) {
            voice.head = next_of(header);
            if (!voice.head) voice.tail = nullptr;
            voice.offset = 0;
            notifier_.post(&voice, voice.callback, voice.instance, header);
        }
    }
    return done > 0;
}

// Starts a corked stream with what its voices have, at once.
void Engine::wake(Stream& stream) {
    forget(pa_stream_flush(stream.pa, nullptr, nullptr));
    stream.corked = false;
    stream.silence_run = 0;
    fill(stream, stream.target_bytes);
    forget(pa_stream_cork(stream.pa, 0, nullptr, nullptr));
    // Should a server raise prebuf above what we asked for, this starts the
    // stream anyway.
    forget(pa_stream_trigger(stream.pa, nullptr, nullptr));
}

// After a pause or reset: drops what the server still holds of a stopped
// sound once no voice of the stream has anything left to play. Sound mixed
// since the drop belongs to voices that play on, so it clears the cut.
void Engine::cut_if_silent(Stream& stream) {
    if (stream.corked || !stream.cut_pending) return;
    for (const Voice* voice : stream.voices)
        if (voice->head && !voice->paused) return;
    stream.cut_pending = false;
    stream.corked = true;
    forget(pa_stream_cork(stream.pa, 1, nullptr, nullptr));
    forget(pa_stream_flush(stream.pa, nullptr, nullptr));
}

void Engine::zombify(Voice& voice) {
    voice.zombie = true;
    voice.stream = nullptr;
    voice.zombie_end = Notifier::Clock::now();
    const std::uint32_t frame = frame_bytes(voice.key);
    std::uint32_t offset = voice.offset;
    for (BufferHeader* header = voice.head; header;) {
        BufferHeader* next = next_of(header);
        post_zombie(voice, header, whole_bytes(header, frame) - offset);
        offset = 0;
        header = next;
    }
    voice.head = voice.tail = nullptr;
    voice.offset = 0;
}

// Returns a zombie's buffer when it would have finished playing.
void Engine::post_zombie(Voice& voice, BufferHeader* header, std::uint32_t bytes) {
    const std::uint64_t byte_rate = std::uint64_t{voice.key.rate} * frame_bytes(voice.key);
    voice.zombie_end = std::max(voice.zombie_end, Notifier::Clock::now()) +
                       std::chrono::nanoseconds(bytes * 1'000'000'000ull / byte_rate);
    notifier_.post(&voice, voice.callback, voice.instance, header, voice.zombie_end);
}

unsigned Engine::device_count() {
    if (!mainloop_) return 0;
    MainloopLock lock(mainloop_);
    return connect() ? 1 : 0;
}

Result Engine::open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    if (!mainloop_) return Result::NoDevice;
    if (format.bits_per_sample != 8 && format.bits_per_sample != 16) return Result::BadFormat;
    const FormatKey key{format.samples_per_sec, format.channels, format.bits_per_sample};
    try {
        auto voice = std::make_unique<Voice>();
        voice->ops = &kPulseBackend;
        voice->key = key;
        voice->callback = callback;
        voice->instance = instance;

        MainloopLock lock(mainloop_);
        if (!ready()) return Result::NoDevice;
        Result result = Result::Ok;
        Stream* stream = stream_for(key, result);
        if (!stream) return result;
        stream->voices.push_back(voice.get());
        if (stream->idle_timer) {
            pa_threaded_mainloop_get_api(mainloop_)->time_free(stream->idle_timer);
            stream->idle_timer = nullptr;
        }
        voice->stream = stream;
        *device = voice.release();
        return Result::Ok;
    } catch (const std::bad_alloc&) {
        return Result::NoMemory;
    }
}

Result Engine::write(Voice& voice, BufferHeader* header) {
    MainloopLock lock(mainloop_);
    if (voice.zombie) {
        post_zombie(voice, header, whole_bytes(header, frame_bytes(voice.key)));
        return Result::Ok;
    }
    header->reserved = nullptr;
    if (voice.tail)
        voice.tail->reserved = header;
    else
        voice.head = header;
    voice.tail = header;
    if (voice.stream->corked && !voice.paused) wake(*voice.stream);
    return Result::Ok;
}

Result Engine::pause(Voice& voice) {
    MainloopLock lock(mainloop_);
    const bool dropped = !voice.paused && voice.head;
    voice.paused = true;
    if (Stream* stream = voice.stream; stream && dropped) {
        stream->cut_pending = true;
        cut_if_silent(*stream);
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
        voice.offset = 0;
        // A zombie's next buffer then plays from now on, after nothing.
        voice.zombie_end = Notifier::Clock::now();
        if (Stream* stream = voice.stream) {
            stream->cut_pending |= dropped;
            cut_if_silent(*stream);
        }
    }
    notifier_.hurry(&voice);
    return Result::Ok;
}

Result Engine::close(Voice& voice) {
    reset(voice);
    {
        MainloopLock lock(mainloop_);
        if (Stream* stream = voice.stream) {
            std::erase(stream->voices, &voice);
            if (stream->voices.empty())
                stream->idle_timer = pa_context_rttime_new(context_, pa_rtclock_now() + kIdleStreamLifetime,
                                                           &Engine::on_idle_timeout, stream);
        }
    }
    notifier_.drain(&voice);
    delete &voice;
    return Result::Ok;
}

void Engine::on_context_state(pa_context* context, void* self) {
    auto& engine = *static_cast<Engine*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        while (!engine.streams_.empty()) engine.lose_stream(*engine.streams_.back());
    pa_threaded_mainloop_signal(engine.mainloop_, 0);
}

void Engine::on_stream_state(pa_stream* pa, void* userdata) {
    auto& stream = *static_cast<Stream*>(userdata);
    Engine& engine = *stream.engine;
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(pa))) engine.lose_stream(stream);
    pa_threaded_mainloop_signal(engine.mainloop_, 0);
}

void Engine::on_write_request(pa_stream*, std::size_t bytes, void* userdata) {
    auto& stream = *static_cast<Stream*>(userdata);
    if (stream.corked) return;
    stream.engine->fill(stream, bytes);
    if (stream.silence_run >= stream.cork_after_bytes) {
        stream.corked = true;
        forget(pa_stream_cork(stream.pa, 1, nullptr, nullptr));
    }
}

void Engine::on_underflow(pa_stream*, void*) {
    underruns.fetch_add(1, std::memory_order_relaxed);
}

void Engine::on_idle_timeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    // Armed only while the stream has no voice: open disarms it.
    auto& stream = *static_cast<Stream*>(userdata);
    stream.engine->free_stream(stream);
}

Engine& engine() {
    static Engine instance;
    return instance;
}

Voice& voice_of(Device* device) {
    return static_cast<Voice&>(*device);
}

unsigned pulse_device_count() {
    return engine().device_count();
}

Result pulse_open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    return engine().open(device, format, callback, instance);
}

Result pulse_write(Device* device, BufferHeader* header) {
    return engine().write(voice_of(device), header);
}

Result pulse_pause(Device* device) {
    return engine().pause(voice_of(device));
}

Result pulse_reset(Device* device) {
    return engine().reset(voice_of(device));
}

Result pulse_close(Device* device) {
    return engine().close(voice_of(device));
}

}  // namespace

const BackendOps kPulseBackend{
    pulse_device_count, pulse_open, pulse_write, pulse_pause, pulse_reset, pulse_close,
};

std::uint64_t pulse_underruns() {
    return underruns.load(std::memory_order_relaxed);
}

}  // namespace audio
