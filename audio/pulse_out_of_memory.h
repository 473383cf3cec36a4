// libpulse ends the process itself when its allocator finds no memory: it
// prints "Not enough memory" and raises SIGQUIT. Memory that runs out is a
// fatal error of the program's runtime, which ends with a message and exit
// code -1 (255), so that is how this ending looks too.
#pragma once

namespace audio {

// From now on a SIGQUIT the process raises at itself ends it as a fatal
// error; one sent from outside (a user's Ctrl+\) keeps its usual effect.
void make_library_out_of_memory_fatal();

// Whether the process could still map a memory pool the size of a sound
// server's own. Under an address-space limit libpulse cannot map the pool the
// server shares with it and fails the connection with a bare protocol error;
// this tells that case from a server that refused us.
bool room_for_a_server_pool();

}  // namespace audio
