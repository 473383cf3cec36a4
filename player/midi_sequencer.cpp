// The MIDI sequencer: validation, the private copy, and a rendering thread
// that lets FluidSynth play the file and hands its samples to an output
// device, one small buffer after another as the device gives them back.
//
// Threads:
// - The caller's thread (the GUI thread) runs play and stop: validation, the
//   copy, the device open, starting the rendering thread, and joining it.
// - Each sequence has one rendering thread. It owns the buffer headers and
//   its FluidSynth player, and uses the sequencer's kept synthesiser, lent to
//   it from its start until it is joined (loading FluidSynth itself and the
//   soundfont into it the first time); it renders, writes, and at the end
//   resets the synthesiser and resets and closes the device.
// - The audio layer's thread runs the completion callback.
// - FluidSynth's OpenMP threads load the soundfont's samples inside the
//   rendering thread's soundfont load; they touch nothing of ours.
//
// Locks: MidiSequencer::mutex_ serialises play and stop and guards the
// current sequence and the kept synthesiser. Sequence::mutex guards
// `free_buffers` and `stopping` (rendering thread, callback and stop). Stop takes the sequence's lock only
// inside the sequencer's, and the rendering thread and the callback never take
// the sequencer's, so stop may hold it while it joins the thread.
#include "player/midi_sequencer.h"

#include "audio/output.h"
#include "player/midi_parse.h"

#if SFX_MIDI_SYNTH
#include "player/fluidsynth_library.h"
#endif

#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if SFX_MIDI_SYNTH
#include <unistd.h>
#endif

namespace player {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
const audio::PcmFormat kFormat{audio::kFormatPcm, kChannels, kRate, kRate* kChannels * 2, kChannels * 2, 16};

// Four buffers of about 23 ms each: enough queued to ride out a late wake-up
// of the rendering thread, little enough that a new sequence is heard soon.
constexpr int kBuffers = 4;
constexpr int kFramesPerBuffer = 1024;
constexpr std::uint32_t kBufferBytes = kFramesPerBuffer * kChannels * 2;

// TimGM6mb is quiet: at FluidSynth's default gain of 0.2 a lone note stays
// near -40 dBFS, far below the clips.
constexpr double kGain = 0.6;

#if SFX_MIDI_SYNTH
// Where Debian's General MIDI soundfonts are installed, the small one first
// so a sequence starts after a short load; then whatever the system's
// default General MIDI font is.
constexpr const char* kSoundfontPaths[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
};

// The build's own soundfont (SFX_SOUNDFONT) wins; nullptr when none is there.
const char* find_soundfont() {
    if (SFX_SOUNDFONT[0] != '\0' && access(SFX_SOUNDFONT, R_OK) == 0) return SFX_SOUNDFONT;
    for (const char* path : kSoundfontPaths) {
        if (access(path, R_OK) == 0) return path;
    }
    return nullptr;
}

#else
// A build without a synthesiser (FluidSynth has no Windows build here)
// behaves as one without a soundfont: a MIDI file is taken, nothing is heard.
const char* find_soundfont() { return nullptr; }
#endif

}  // namespace

#if SFX_MIDI_SYNTH
// Loading the soundfont takes tens of milliseconds, so it is done once, not
// on every play, and a stop has nothing to free. The members are freed in
// reverse order, the synth before the settings it was made from.
struct Synthesizer {
    const FluidSynthLibrary* fs = nullptr;  // loaded by the first sequence
    std::unique_ptr<fluid_settings_t, decltype(&::delete_fluid_settings)> settings{nullptr, nullptr};
    std::unique_ptr<fluid_synth_t, decltype(&::delete_fluid_synth)> synth{nullptr, nullptr};
};
#else
struct Synthesizer {};
#endif

struct Sequence {
    std::vector<std::uint8_t> bytes;  // the sequencer's private copy of the file
    std::int32_t loop = 0;
    const char* soundfont = nullptr;
    Synthesizer* synth = nullptr;     // the sequencer's, lent to the rendering thread
    audio::Device* device = nullptr;  // the rendering thread's once it runs

    std::array<audio::BufferHeader, kBuffers> headers{};
    std::vector<std::int16_t> samples;  // the buffers the headers point into

    std::mutex mutex;  // guards free_buffers and stopping
    std::condition_variable changed;
    int free_buffers = kBuffers;
    bool stopping = false;

    std::thread renderer;
};

namespace {

void on_buffer_done(void* instance, audio::BufferHeader*) {
    auto* s = static_cast<Sequence*>(instance);
    {
        std::lock_guard lock(s->mutex);
        ++s->free_buffers;
    }
    s->changed.notify_one();
}

#if SFX_MIDI_SYNTH
// Loads FluidSynth and the soundfont into the kept synthesiser unless they
// are there already; false when FluidSynth is not installed or refuses the
// soundfont, and nothing is heard (the next sequence tries the soundfont
// again).
bool load_synth(Synthesizer& kept, const char* soundfont) {
    if (kept.synth) return true;
    if (!kept.fs) kept.fs = fluidsynth_library();
    const FluidSynthLibrary* fs = kept.fs;
    if (!fs) return false;
    kept.settings = {fs->new_fluid_settings(), fs->delete_fluid_settings};
    if (!kept.settings) return false;
    fs->fluid_settings_setnum(kept.settings.get(), "synth.sample-rate", kRate);
    fs->fluid_settings_setnum(kept.settings.get(), "synth.gain", kGain);
    // The file's clock is the samples rendered, not the wall clock: the
    // output device sets the pace.
    fs->fluid_settings_setstr(kept.settings.get(), "player.timing-source", "sample");
    kept.synth = {fs->new_fluid_synth(kept.settings.get()), fs->delete_fluid_synth};
    if (kept.synth && fs->fluid_synth_sfload(kept.synth.get(), soundfont, 1) != FLUID_FAILED) return true;
    kept.synth.reset();
    kept.settings.reset();
    return false;
}

using FluidPlayer = std::unique_ptr<fluid_player_t, decltype(&::delete_fluid_player)>;

// A FluidSynth player of the sequence's own on the synthesiser, with the file
// queued and started; empty when FluidSynth refuses it.
FluidPlayer start_player(const FluidSynthLibrary& fs, fluid_synth_t* synth, const Sequence& s) {
    FluidPlayer player(fs.new_fluid_player(synth), fs.delete_fluid_player);
    if (!player || fs.fluid_player_add_mem(player.get(), s.bytes.data(), s.bytes.size()) != FLUID_OK ||
        fs.fluid_player_play(player.get()) != FLUID_OK)
        return {nullptr, fs.delete_fluid_player};
    return player;
}

// FluidSynth reads the file as it renders its first block of samples, here
// into the start of the first buffer; returns that block's frames. Looping a
// file it could not read, or one that lasts not a single tick, would spin
// inside the synthesiser for ever, so only a file that was read and has a
// length is set to loop.
int start_rendering(const FluidSynthLibrary& fs, fluid_synth_t* synth, fluid_player_t* player, Sequence& s) {
    const int frames = fs.fluid_synth_get_internal_bufsize(synth);
    auto* out = reinterpret_cast<std::int16_t*>(s.headers[0].data);
    fs.fluid_synth_write_s16(synth, frames, out, 0, kChannels, out, 1, kChannels);
    if (s.loop && fs.fluid_player_get_status(player) == FLUID_PLAYER_PLAYING &&
        fs.fluid_player_get_total_ticks(player) > 0) {
        fs.fluid_player_set_loop(player, -1);
    }
    return frames;
}

// Renders into each buffer as it comes back until the file has played out
// (FluidSynth lets the last notes ring before it reports done) and every
// buffer is back, or until stopped.
void play_out(const FluidSynthLibrary& fs, fluid_synth_t* synth, fluid_player_t* player, Sequence& s) {
    int next = 0;
    int rendered = start_rendering(fs, synth, player, s);  // frames already in the next buffer
    bool finished = false;
    for (;;) {
        {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock,
                           [&] { return s.stopping || (finished ? s.free_buffers == kBuffers : s.free_buffers > 0); });
            if (s.stopping || finished) return;
            --s.free_buffers;
        }
        audio::BufferHeader& h = s.headers[next];
        if (h.flags & audio::kPrepared) audio::unprepare(s.device, &h);
        std::int16_t* out = reinterpret_cast<std::int16_t*>(h.data) + rendered * kChannels;
        fs.fluid_synth_write_s16(synth, kFramesPerBuffer - rendered, out, 0, kChannels, out, 1, kChannels);
        rendered = 0;
        h.length = kBufferBytes;
        audio::prepare(s.device, &h);
        // A buffer the device did not take never comes back; nothing more
        // can be heard on it.
        if (audio::write(s.device, &h) != audio::Result::Ok) return;
        next = (next + 1) % kBuffers;
        finished = fs.fluid_player_get_status(player) == FLUID_PLAYER_DONE;
    }
}
#endif

void render(Sequence* s) {
#if SFX_MIDI_SYNTH
    if (load_synth(*s->synth, s->soundfont)) {
        const FluidSynthLibrary& fs = *s->synth->fs;
        fluid_synth_t* synth = s->synth->synth.get();
        if (FluidPlayer player = start_player(fs, synth, *s)) play_out(fs, synth, player.get(), *s);
        // Every voice off and every channel back to its defaults: the next
        // sequence starts from silence, as on a synthesiser of its own.
        fs.fluid_synth_system_reset(synth);
    }
#endif
    audio::reset(s->device);
    for (audio::BufferHeader& h : s->headers) {
        if (h.flags & audio::kPrepared) audio::unprepare(s->device, &h);
    }
    audio::close(s->device);
    s->device = nullptr;
}

// Opens the sequence's device; false when there is none, or when the output
// layer could not get a thread or memory for it: the sequence is kept and
// nothing is heard, as without a device.
bool open_device(Sequence& s) {
    try {
        return audio::device_count() > 0 && audio::open(&s.device, kFormat, on_buffer_done, &s) == audio::Result::Ok;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    s.device = nullptr;
    return false;
}

// Starts the sequence's rendering thread. Without a thread, or memory for
// one, the sequence is kept and nothing is heard.
void start_renderer(Sequence& s) {
    try {
        s.renderer = std::thread(render, &s);
        return;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    audio::close(s.device);
    s.device = nullptr;
}

// Ends `s` on the caller's thread: signals its rendering thread and waits
// for it, which has closed the device by then.
void end(std::unique_ptr<Sequence> s) {
    if (!s) return;
    {
        std::lock_guard lock(s->mutex);
        s->stopping = true;
    }
    s->changed.notify_one();
    if (s->renderer.joinable()) s->renderer.join();
}

}  // namespace

MidiSequencer::MidiSequencer() = default;

MidiSequencer::~MidiSequencer() { stop(); }

int MidiSequencer::play(const std::uint8_t* bytes, std::uint32_t length, std::int32_t loop) {
    if (!is_midi_file(bytes, length)) return 0;

    // Made before the playing sequence is touched, so a sound that cannot be
    // copied leaves it playing.
    std::unique_ptr<Sequence> s;
    try {
        s = std::make_unique<Sequence>();
        s->bytes.assign(bytes, bytes + length);
        s->samples.resize(std::size_t(kBuffers) * kFramesPerBuffer * kChannels);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    s->loop = loop;
    for (int i = 0; i < kBuffers; ++i) {
        s->headers[i].data =
            reinterpret_cast<std::uint8_t*>(s->samples.data() + std::size_t(i) * kFramesPerBuffer * kChannels);
        s->headers[i].length = kBufferBytes;
    }

    std::lock_guard lock(mutex_);
    end(std::move(current_));

    s->soundfont = find_soundfont();
    if (!synth_) synth_.reset(new (std::nothrow) Synthesizer);
    s->synth = synth_.get();
    if (s->synth && s->soundfont && open_device(*s)) start_renderer(*s);
    current_ = std::move(s);
    return 1;
}

void MidiSequencer::stop() {
    std::lock_guard lock(mutex_);
    end(std::move(current_));
}

}  // namespace player
