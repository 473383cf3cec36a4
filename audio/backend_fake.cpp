// The fake backend. `g_mutex` guards every device's state and the device
// list; callbacks run on the notifier thread without it.
#include "audio/backend.h"
#include "audio/fake_output.h"
#include "audio/notifier.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>

namespace audio {

namespace {

// Device comes first as the base, so as_fake can cast back from the pointer the front end holds;
// that cast is valid only for devices made by fake_open.
struct FakeDevice : Device {
    DoneCallback callback;
    void* instance;
    // Holds the owners' own headers, oldest at the front.
    std::deque<BufferHeader*> queue;
    fake::DeviceState state;
};

std::mutex g_mutex;
std::vector<FakeDevice*> g_open;
unsigned g_device_count = 1;
bool g_refuse = false;
bool g_suspended = false;
std::size_t g_opened = 0;
std::size_t g_closed = 0;

Notifier& notifier() {
    static Notifier n;
    return n;
}

FakeDevice* as_fake(Device* device) { return static_cast<FakeDevice*>(device); }

// Under g_mutex: hands back up to `count` queued buffers of `d`.
std::size_t hand_back(FakeDevice* d, std::size_t count) {
    std::size_t n = 0;
    // Stops at whichever runs out first: a count of 5 with 2 queued hands back 2 and returns 2.
    for (; n < count && !d->queue.empty(); ++n) {
        // Posting under g_mutex keeps the notifier's order the same as the queue's.
        notifier().post(d, d->callback, d->instance, d->queue.front());
        d->queue.pop_front();
    }
    d->state.queued = d->queue.size();
    return n;
}

unsigned fake_device_count() {
    std::lock_guard lock(g_mutex);
    return g_device_count;
}

Result fake_open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    std::lock_guard lock(g_mutex);
    // Having no device wins over refusing: with both set, the answer is NoDevice.
    if (g_device_count == 0) return Result::NoDevice;
    if (g_refuse) return Result::BadFormat;
    // The inner braces fill the Device base with its ops; queue and state start empty.
    auto* d = new FakeDevice{{&kFakeBackend}, callback, instance, {}, {}};
    d->state.format = format;
    g_open.push_back(d);
    ++g_opened;
    *device = d;
    return Result::Ok;
}

Result fake_write(Device* device, BufferHeader* header) {
    std::lock_guard lock(g_mutex);
    FakeDevice* d = as_fake(device);
    d->queue.push_back(header);
    d->state.queued = d->queue.size();
    ++d->state.writes;
    // The queue and both counts are updated before this copy, so running out of memory here leaves
    // them right.
    try {
        d->state.written.insert(d->state.written.end(), header->data, header->data + header->length);
    } catch (const std::bad_alloc&) {
        // Under a test's memory limit the record of what was written falls
        // short; the buffer itself is queued and played as a server would.
    }
    return Result::Ok;
}

Result fake_pause(Device* device) {
    std::lock_guard lock(g_mutex);
    // Only a flag for the test: complete() still hands back buffers of a paused device.
    as_fake(device)->state.paused = true;
    return Result::Ok;
}

Result fake_reset(Device* device) {
    {
        std::lock_guard lock(g_mutex);
        FakeDevice* d = as_fake(device);
        ++d->state.resets;
        hand_back(d, d->queue.size());
    }
    notifier().hurry(device);
    return Result::Ok;
}

Result fake_close(Device* device) {
    fake_reset(device);
    // Drained without g_mutex, since a callback that writes again needs that lock and would
    // otherwise wait forever.
    notifier().drain(device);
    std::lock_guard lock(g_mutex);
    // The device must still be in the list, because erasing end() is undefined; so each one is
    // closed exactly once.
    g_open.erase(std::find(g_open.begin(), g_open.end(), as_fake(device)));
    ++g_closed;
    delete as_fake(device);
    return Result::Ok;
}

bool fake_suspended(Device*) {
    std::lock_guard lock(g_mutex);
    return g_suspended;
}

}  // namespace

const BackendOps kFakeBackend = {fake_device_count, fake_open,  fake_write,    fake_pause,
                                 fake_reset,        fake_close, fake_suspended};

namespace fake {

// Leaves g_open alone: a device open across this call would later count as closed without counting
// as opened, giving 0 opened and 1 closed.
void restart() {
    std::lock_guard lock(g_mutex);
    g_device_count = 1;
    g_refuse = false;
    g_suspended = false;
    g_opened = 0;
    g_closed = 0;
}

void set_device_count(unsigned count) {
    std::lock_guard lock(g_mutex);
    g_device_count = count;
}

void refuse_formats(bool refuse) {
    std::lock_guard lock(g_mutex);
    g_refuse = refuse;
}

void suspend(bool suspended) {
    std::lock_guard lock(g_mutex);
    g_suspended = suspended;
}

std::vector<Device*> open_devices() {
    std::lock_guard lock(g_mutex);
    // A copy, so the test can close devices while walking it.
    return {g_open.begin(), g_open.end()};
}

DeviceState state(Device* device) {
    std::lock_guard lock(g_mutex);
    // Looks the pointer up before reading through it, so a device no longer listed yields a
    // default state.
    auto it = std::find(g_open.begin(), g_open.end(), device);
    return it == g_open.end() ? DeviceState{} : (*it)->state;
}

std::size_t opened_total() {
    std::lock_guard lock(g_mutex);
    return g_opened;
}

std::size_t closed_total() {
    std::lock_guard lock(g_mutex);
    return g_closed;
}

std::size_t complete(Device* device, std::size_t count) {
    std::size_t n;
    {
        std::lock_guard lock(g_mutex);
        auto it = std::find(g_open.begin(), g_open.end(), device);
        if (it == g_open.end()) return 0;
        n = hand_back(*it, count);
    }
    // Buffers that callbacks write during this wait stay queued and are not in n.
    notifier().drain(device);
    return n;
}

}  // namespace fake

}  // namespace audio
