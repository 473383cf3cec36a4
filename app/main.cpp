// sfxboard: the soundboard program.
//
// Threads: main() runs on the GUI thread; the clip player starts a feeder
// thread per sounding clip, and the shutdown stop waits for all of them.
#include "app/entry_routine.h"
#include "gui/runtime.h"
#include "player/host.h"

int main() {
    player::Host host;  // the clip player's runtime host, ready before the window
    const int code = app::entry_routine();
    // The end, in this order and while the audio layer still exists: the exit
    // clean-up once, then the shutdown stop, which waits for every feeder.
    gui::end();
    host.shutdown_stop();
    return code;
}
