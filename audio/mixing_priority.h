// Raising the thread that mixes sound above ordinary work.
//
// With every core busy, a mixing thread at ordinary priority misses the
// server's requests now and then, and the sink runs dry. Raised, it does not.
// How far a program may raise a thread is the user's to allow: root and an
// rtprio limit allow real-time scheduling directly; on a default desktop only
// the real-time broker (rtkit, on the system D-Bus) grants it, to programs
// of the active session; an RLIMIT_NICE limit allows a lower nice value.
// Where nothing is allowed, the thread stays as it was.
#pragma once

#include <sys/types.h>

namespace audio {

// Run on the mixing thread itself: takes real-time round-robin where the
// user's limits allow it. Makes no request to anyone, so it never waits.
// False when it was not allowed.
bool raise_self_for_mixing();

// Raises thread `tid` of this process as far as it is allowed: real-time
// through the broker, else a lower nice value directly (RLIMIT_NICE), else
// through the broker. Waits for the bus, up to about a second when the broker
// is slow to answer, so it runs on a thread of its own, never on the mixing
// thread.
void request_raise_for_mixing(pid_t tid);

}  // namespace audio
