// What a backend provides behind the output interface, one file a backend
// (backend_pulse.cpp, backend_winmm.cpp, backend_fake.cpp). Its contract:
// - It only ever sees what the front end (output.cpp) has checked: a valid
//   device, a prepared header with data, and a format the front end accepts
//   (integer PCM, 8 or 16 bits, whole frames). The front end keeps the
//   Prepared and InQueue flags; the notifier (audio/notifier.h) sets Done as
//   a buffer comes back.
// - No call waits for a sound server; only close waits, for the device's
//   own callbacks.
// - Each written buffer comes back once, in order, through the notifier's
//   thread, never inside one of these calls; reset hands every queued one
//   back at once.
// - close resets, waits until every callback for the device has run, and
//   frees it.
// - suspended is true only while the output sleeps and keeps the device's
//   buffers for as long as it does.
#pragma once

#include "audio/output.h"

namespace audio {

struct BackendOps {
    unsigned (*device_count)();
    Result (*open)(Device** device, const PcmFormat& format, DoneCallback callback, void* instance);
    Result (*write)(Device* device, BufferHeader* header);  // header already flagged InQueue
    Result (*pause)(Device* device);
    Result (*reset)(Device* device);
    Result (*close)(Device* device);  // reset, drain callbacks, free
    bool (*suspended)(Device* device);
};

// Every backend's device starts with this, so the front end can route calls
// on devices opened before a change of backend.
struct Device {
    const BackendOps* ops;
};

// The system's backend: the build compiles one, backend_pulse.cpp on Linux or
// backend_winmm.cpp on Windows, and that one defines it.
extern const BackendOps kSystemBackend;
// Chosen at run time instead of the system's (use_backend), by the state
// machines' tests.
extern const BackendOps kFakeBackend;

}  // namespace audio
