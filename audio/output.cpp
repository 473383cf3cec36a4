// The front end of the output layer: every call is checked here, once, and
// the prepare/unprepare flags are kept here, so backends only do the work.
#include "audio/backend.h"

#include <atomic>

namespace audio {

namespace {

// Atomic, so it can be switched while another thread opens a device. Only open() and
// device_count() read it; calls on an open device go through that device's `ops`.
std::atomic<const BackendOps*> g_backend{&kSystemBackend};

bool playable(const PcmFormat& f) {
    if (f.format_tag != kFormatPcm) return false;
    if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
    if (f.channels == 0 || f.samples_per_sec == 0) return false;
    // 16-bit stereo must give 2 * 2 = 4. The product is an int, so a huge channel count cannot
    // wrap round to a matching value.
    return f.block_align == f.channels * (f.bits_per_sample / 8);
}

}  // namespace

void use_backend(Backend backend) {
    switch (backend) {
    case Backend::System: g_backend = &kSystemBackend; break;
    case Backend::Fake: g_backend = &kFakeBackend; break;
    }
}

unsigned device_count() { return g_backend.load()->device_count(); }

Result open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    if (!device) return Result::InvalidParam;
    *device = nullptr;
    // `*device` is null by now, so a caller refused here or for its format is not left with an old
    // pointer.
    if (!callback) return Result::InvalidParam;
    if (!playable(format)) return Result::BadFormat;
    return g_backend.load()->open(device, format, callback, instance);
}

Result prepare(Device* device, BufferHeader* header) {
    if (!device) return Result::InvalidHandle;
    if (!header || !header->data || header->length == 0) return Result::InvalidParam;
    header->flags |= kPrepared;
    return Result::Ok;
}

Result unprepare(Device* device, BufferHeader* header) {
    if (!device) return Result::InvalidHandle;
    if (!header) return Result::InvalidParam;
    // A queued header still belongs to the layer. One that was never prepared passes and returns
    // Ok.
    if (header->flags & kInQueue) return Result::StillPlaying;
    header->flags &= ~kPrepared;
    return Result::Ok;
}

Result write(Device* device, BufferHeader* header) {
    if (!device) return Result::InvalidHandle;
    if (!header || !header->data || header->length == 0) return Result::InvalidParam;
    if (!(header->flags & kPrepared)) return Result::Unprepared;
    if (header->flags & kInQueue) return Result::StillPlaying;
    // Set before the backend has the header, because the callback's thread may hand it back before
    // this call returns; setting the flags afterwards would wipe out its Done. A reused header
    // goes from 0x03 to 0x12.
    header->flags = (header->flags & ~kDone) | kInQueue;
    Result result = device->ops->write(device, header);
    // Without this a refused header would count as queued for good, and both write() and
    // unprepare() would answer StillPlaying. Done stays cleared.
    if (result != Result::Ok) header->flags &= ~kInQueue;
    return result;
}

Result pause(Device* device) { return device ? device->ops->pause(device) : Result::InvalidHandle; }
Result reset(Device* device) { return device ? device->ops->reset(device) : Result::InvalidHandle; }
Result close(Device* device) { return device ? device->ops->close(device) : Result::InvalidHandle; }
bool suspended(Device* device) { return device && device->ops->suspended(device); }

}  // namespace audio
