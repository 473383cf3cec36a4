// FluidSynth, loaded at run time (dlopen) the first time a MIDI sound is
// rendered: the board never plays one, so it maps none of FluidSynth's
// libraries (SDL, ALSA, JACK, GLib, ...) unless a MIDI sound comes. Builds
// without a synthesiser (Windows) have no such library.
#pragma once

#include <fluidsynth.h>

namespace player {

// The functions the MIDI sequencer calls, named as in FluidSynth's header.
struct FluidSynthLibrary {
    decltype(&::fluid_set_log_function) fluid_set_log_function;
    decltype(&::new_fluid_settings) new_fluid_settings;
    decltype(&::delete_fluid_settings) delete_fluid_settings;
    decltype(&::fluid_settings_setnum) fluid_settings_setnum;
    decltype(&::fluid_settings_setstr) fluid_settings_setstr;
    decltype(&::new_fluid_synth) new_fluid_synth;
    decltype(&::delete_fluid_synth) delete_fluid_synth;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload;
    decltype(&::fluid_synth_get_internal_bufsize) fluid_synth_get_internal_bufsize;
    decltype(&::fluid_synth_write_s16) fluid_synth_write_s16;
    decltype(&::fluid_synth_system_reset) fluid_synth_system_reset;
    decltype(&::new_fluid_player) new_fluid_player;
    decltype(&::delete_fluid_player) delete_fluid_player;
    decltype(&::fluid_player_add_mem) fluid_player_add_mem;
    decltype(&::fluid_player_play) fluid_player_play;
    decltype(&::fluid_player_get_status) fluid_player_get_status;
    decltype(&::fluid_player_get_total_ticks) fluid_player_get_total_ticks;
    decltype(&::fluid_player_set_loop) fluid_player_set_loop;
};

// The library, loaded by the first call on any thread and kept for the
// whole run, its own logging silenced (the player never prints); nullptr
// when it is not installed or lacks one of the functions.
const FluidSynthLibrary* fluidsynth_library();

}  // namespace player
