// The backend for a machine without sound: there is no device, so the
// player's no-device path is taken and nothing is ever opened.
#include "audio/backend.h"

namespace audio {

namespace {

unsigned none_device_count() { return 0; }
Result none_open(Device**, const PcmFormat&, DoneCallback, void*) { return Result::NoDevice; }
Result none_call(Device*) { return Result::InvalidHandle; }
Result none_write(Device*, BufferHeader*) { return Result::InvalidHandle; }

}  // namespace

const BackendOps kNoneBackend = {none_device_count, none_open, none_write, none_call, none_call, none_call};

}  // namespace audio
