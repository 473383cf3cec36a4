// A deterministic output for tests of what drives the layer: written buffers
// stay queued until the test hands them back, and everything written is kept
// so the test can check what would have been heard.
//
// Select it with audio::use_backend(audio::Backend::Fake). Buffers come back
// on the layer's notifier thread, as from a real device; complete() waits
// until their callbacks have run.
#pragma once

#include "audio/output.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio::fake {

// What the test can see of one open device.
struct DeviceState {
    PcmFormat format{};
    std::size_t queued = 0;             // written, not yet back
    std::size_t writes = 0;             // buffers written so far
    std::vector<std::uint8_t> written;  // every written byte, in order
    bool paused = false;
    unsigned resets = 0;
};

// Forgets all closed devices and counts, sets the device count to 1, stops
// refusing formats and wakes the output. Call with no device open.
void restart();
void set_device_count(unsigned count);
void refuse_formats(bool refuse);  // open() answers BadFormat
void suspend(bool suspended);      // every device answers suspended() so

std::vector<Device*> open_devices();  // in order of opening
DeviceState state(Device* device);
std::size_t opened_total();
std::size_t closed_total();

// Hands the `count` oldest queued buffers of `device` back (fewer if fewer
// are queued) and waits until their callbacks have run. Returns how many.
std::size_t complete(Device* device, std::size_t count);

}  // namespace audio::fake
