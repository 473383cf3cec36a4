// The MIDI synthesiser where FluidSynth is: the library loaded at run time
// on the first sequence (player/fluidsynth_library.h), the soundfont loaded
// into one kept synthesiser. What this piece promises is in
// player/midi_sequence.h.
#include "player/fluidsynth_library.h"
#include "player/midi_sequence.h"

#include <unistd.h>

#include <memory>
#include <new>

namespace player {

namespace {

// TimGM6mb is quiet: at FluidSynth's default gain of 0.2 a lone note stays
// near -40 dBFS, far below the clips.
constexpr double kGain = 0.6;

// Where Debian's General MIDI soundfonts are installed, the small one first
// so a sequence starts after a short load; then whatever the system's
// default General MIDI font is.
constexpr const char* kSoundfontPaths[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
};

}  // namespace

// The build's own soundfont (SFX_SOUNDFONT) wins; nullptr when none is there.
const char* find_soundfont() {
    if (SFX_SOUNDFONT[0] != '\0' && access(SFX_SOUNDFONT, R_OK) == 0) return SFX_SOUNDFONT;
    for (const char* path : kSoundfontPaths) {
        if (access(path, R_OK) == 0) return path;
    }
    return nullptr;
}

// Loading the soundfont takes tens of milliseconds, so it is done once, not
// on every play, and a stop has nothing to free. The members are freed in
// reverse order, the synth before the settings it was made from.
struct Synthesizer {
    const FluidSynthLibrary* fs = nullptr;  // loaded by the first sequence
    std::unique_ptr<fluid_settings_t, decltype(&::delete_fluid_settings)> settings{nullptr, nullptr};
    std::unique_ptr<fluid_synth_t, decltype(&::delete_fluid_synth)> synth{nullptr, nullptr};
};

Synthesizer* new_synthesizer() { return new (std::nothrow) Synthesizer; }

void SynthesizerDeleter::operator()(Synthesizer* synth) const { delete synth; }

namespace {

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
    fs->fluid_settings_setnum(kept.settings.get(), "synth.sample-rate", kMidiRate);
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
    fs.fluid_synth_write_s16(synth, frames, out, 0, kMidiChannels, out, 1, kMidiChannels);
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
            s.changed.wait(
                lock, [&] { return s.stopping || (finished ? s.free_buffers == kMidiBuffers : s.free_buffers > 0); });
            if (s.stopping || finished) return;
            --s.free_buffers;
        }
        audio::BufferHeader& h = s.headers[next];
        if (h.flags & audio::kPrepared) audio::unprepare(s.device, &h);
        std::int16_t* out = reinterpret_cast<std::int16_t*>(h.data) + rendered * kMidiChannels;
        fs.fluid_synth_write_s16(synth, kMidiFramesPerBuffer - rendered, out, 0, kMidiChannels, out, 1, kMidiChannels);
        rendered = 0;
        h.length = kMidiBufferBytes;
        audio::prepare(s.device, &h);
        // A buffer the device did not take never comes back; nothing more
        // can be heard on it.
        if (audio::write(s.device, &h) != audio::Result::Ok) return;
        next = (next + 1) % kMidiBuffers;
        finished = fs.fluid_player_get_status(player) == FLUID_PLAYER_DONE;
    }
}

}  // namespace

void synthesise(Sequence& s) {
    if (!load_synth(*s.synth, s.soundfont)) return;
    const FluidSynthLibrary& fs = *s.synth->fs;
    fluid_synth_t* synth = s.synth->synth.get();
    if (FluidPlayer player = start_player(fs, synth, s)) play_out(fs, synth, player.get(), s);
    // Every voice off and every channel back to its defaults: the next
    // sequence starts from silence, as on a synthesiser of its own.
    fs.fluid_synth_system_reset(synth);
}

}  // namespace player
