// The audio output layer: a small waveform-output interface in the shape the
// clip player was designed against. A caller opens a device for one PCM
// format, hands it prepared buffers in order, and learns through a callback
// when each buffer is back and may be reused.
//
// Contract:
// - Buffers play in the order they are written. Every written buffer comes
//   back exactly once through the callback: when it has been taken for
//   playing (its samples are in the server's hands, so closing the device
//   does not cut off its end), or at once on reset.
// - The callback runs on a thread of the layer's own, never inside a call of
//   this interface. It must be short and must not call this interface: it may
//   take the caller's own locks and signal its own waiters, nothing more.
// - When a buffer comes back its header is no longer flagged InQueue and is
//   flagged Done. Between write and its return the caller must not touch the
//   header or its data.
// - close() resets what is still queued, waits until every callback for the
//   device has run, and frees the device: no callback for it arrives after
//   close returns. close() must not be called from inside a callback.
// - Devices opened on one thread may be used from another; calls on one
//   device are not to be made from two threads at once.
#pragma once

#include <cstdint>

namespace audio {

// Field for field the 16-byte body of a WAV file's "fmt " chunk.
struct PcmFormat {
    std::uint16_t format_tag;  // 1: integer PCM
    std::uint16_t channels;
    std::uint32_t samples_per_sec;
    std::uint32_t avg_bytes_per_sec;
    std::uint16_t block_align;  // bytes per frame
    std::uint16_t bits_per_sample;
};
static_assert(sizeof(PcmFormat) == 16);

inline constexpr std::uint16_t kFormatPcm = 1;

// Header flag bits, in BufferHeader::flags.
inline constexpr std::uint32_t kDone = 0x01;      // came back from the device
inline constexpr std::uint32_t kPrepared = 0x02;  // set by prepare, cleared by unprepare
inline constexpr std::uint32_t kInQueue = 0x10;   // written and not yet back

// One buffer handed to a device. 32 bytes, so a ring of headers and buffers
// fits one allocation of known size.
struct BufferHeader {
    std::uint8_t* data;
    std::uint32_t length;  // bytes; a part frame at the end goes on in the next buffer on Linux, is dropped by WINMM
    std::uint32_t flags;
    void* user;      // the caller's
    void* reserved;  // the layer's, while the buffer is queued
};
static_assert(sizeof(BufferHeader) == 32);

enum class Result {
    Ok,
    NoDevice,       // no server reachable, or it went away
    BadFormat,      // a format the device cannot play
    InvalidHandle,  // no device given
    InvalidParam,   // no header, no data, or a zero length
    Unprepared,     // written without prepare
    StillPlaying,   // unprepare of a header that is still queued
    NoMemory,
};

struct Device;  // opaque; each backend keeps its own state behind it

// Called once for every written buffer as it comes back. `instance` is the
// value given to open.
using DoneCallback = void (*)(void* instance, BufferHeader* header);

// Number of output devices: 1 while the layer can take devices, else 0. A
// device opened while the sound server is away or not yet connected keeps
// its buffers until the server is there, or gives them back when they would
// have finished playing. Never waits for the server.
unsigned device_count();

Result open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance);
Result prepare(Device* device, BufferHeader* header);
Result unprepare(Device* device, BufferHeader* header);
Result write(Device* device, BufferHeader* header);
Result pause(Device* device);  // stop taking buffers; queued ones stay queued
Result reset(Device* device);  // every queued buffer comes back at once
Result close(Device* device);
// True while the device keeps its buffers because the system's output sleeps
// (a suspended sink): they come back once it wakes, however long that takes,
// so a wait for them is not to time out. False without a device.
bool suspended(Device* device);

// Which backend open() uses. Devices already open keep theirs.
enum class Backend {
    System,  // the system's sound output: the sound server (PulseAudio or pipewire-pulse) on Linux, WINMM on Windows
    Fake,    // deterministic, driven by tests (audio/fake_output.h)
};
void use_backend(Backend backend);

}  // namespace audio
