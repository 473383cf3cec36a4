/*
 * Opens the FluidSynth shared library at run time and fills a table of function pointers from it,
 * all or nothing. The first call of fluidsynth_library() runs load(), which resolves the symbols
 * through resolve_all() and turns logging off; later calls return the pointer kept from that run.
 */
#include "player/fluidsynth_library.h"

#include <dlfcn.h>

namespace player {

namespace {

// Sets `function` to the library's symbol of that name; false when it has
// none.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    // The cast takes its signature from the table's field, which is declared from the header;
    // dlsym itself checks no types.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

bool resolve_all(void* handle, FluidSynthLibrary& f) {
    // Stops at the first missing symbol, leaving the fields after it null, so a false result makes
    // the whole table unusable.
    return resolve(handle, "fluid_set_log_function", f.fluid_set_log_function) &&
           resolve(handle, "new_fluid_settings", f.new_fluid_settings) &&
           resolve(handle, "delete_fluid_settings", f.delete_fluid_settings) &&
           resolve(handle, "fluid_settings_setnum", f.fluid_settings_setnum) &&
           resolve(handle, "fluid_settings_setstr", f.fluid_settings_setstr) &&
           resolve(handle, "new_fluid_synth", f.new_fluid_synth) &&
           resolve(handle, "delete_fluid_synth", f.delete_fluid_synth) &&
           resolve(handle, "fluid_synth_sfload", f.fluid_synth_sfload) &&
           resolve(handle, "fluid_synth_get_internal_bufsize", f.fluid_synth_get_internal_bufsize) &&
           resolve(handle, "fluid_synth_write_s16", f.fluid_synth_write_s16) &&
           resolve(handle, "fluid_synth_system_reset", f.fluid_synth_system_reset) &&
           resolve(handle, "new_fluid_player", f.new_fluid_player) &&
           resolve(handle, "delete_fluid_player", f.delete_fluid_player) &&
           resolve(handle, "fluid_player_add_mem", f.fluid_player_add_mem) &&
           resolve(handle, "fluid_player_play", f.fluid_player_play) &&
           resolve(handle, "fluid_player_get_status", f.fluid_player_get_status) &&
           resolve(handle, "fluid_player_get_total_ticks", f.fluid_player_get_total_ticks) &&
           resolve(handle, "fluid_player_set_loop", f.fluid_player_set_loop);
}

// The library of the version the build's header describes
// (SFX_FLUIDSYNTH_SONAME), never unloaded: its threads and its soundfont
// stay in use until the process ends.
const FluidSynthLibrary* load() {
    static FluidSynthLibrary library;
    // RTLD_NOW makes an unresolvable symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the lookups of libraries loaded afterwards.
    void* handle = dlopen(SFX_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    if (!resolve_all(handle, library)) {
        dlclose(handle);
        return nullptr;
    }
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) library.fluid_set_log_function(level, nullptr, nullptr);
    return &library;
}

}  // namespace

const FluidSynthLibrary* fluidsynth_library() {
    // Callers that arrive during the first load wait for it. A nullptr is kept too, so a failed
    // load is not tried again.
    static const FluidSynthLibrary* const loaded = load();
    return loaded;
}

}  // namespace player
