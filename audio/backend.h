// What a backend provides behind the output interface. The front end
// (output.cpp) checks every parameter and keeps the header flags, so a
// backend only ever sees a valid device, a prepared header with data, and a
// format the front end accepts (integer PCM, 8 or 16 bits, whole frames).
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
