// Wave players: start, feeder cycle, completion callback and release.
//
// Threads:
// - The caller's thread (the GUI thread) runs the whole start: parse, sample
//   copy, buffer ring, device open, feeder creation, listing.
// - Each player's feeder thread does all of its buffer work and, as its last
//   act, releases the player. From its first run it owns the player. After
//   its first buffer it warms the spare sample copy (player/sample_copy.h).
// - The audio layer's thread runs the completion callback.
//
// Locks: `lock` guards `free_buffers` (feeder and callback); the list lock
// (PlayerList) guards the list; no path holds both. `position`, `next_buffer`
// and the headers between their returns are the feeder's alone. The refill
// permits and the stop signal guard themselves (FeederWait).
#include "player/wave_player.h"

#include "audio/output.h"
#include "player/feeder_wait.h"
#include "player/player_list.h"
#include "player/sample_copy.h"
#include "player/wav_parse.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <semaphore>
#include <system_error>
#include <thread>

namespace player {

namespace {

constexpr int kBuffers = 20;
constexpr std::uint32_t kBufferBytes = 15360;
constexpr std::size_t kBlockBytes = kBuffers * (kBufferBytes + sizeof(audio::BufferHeader));
static_assert(kBlockBytes == 307840);

// A buffer that has not come back after this long ends playback as a stop
// would; so does a player that never had a device.
constexpr std::chrono::milliseconds kFeederTimeout{8888};

}  // namespace

struct WavePlayer {
    std::uint8_t* sample_copy = nullptr;
    audio::Device* device = nullptr;  // none when there was no device or it refused the format
    std::uint32_t sample_length = 0;
    std::uint8_t* buffer_block = nullptr;  // kBuffers headers, then kBuffers buffers
    int free_buffers = kBuffers;
    int next_buffer = 0;
    std::uint32_t position = 0;
    FeederWait wait{kBuffers};
    std::binary_semaphore resumed{0};  // the feeder waits on it before its first cycle
    std::mutex lock;
    std::int32_t loop = 0;
    PlayerList* list = nullptr;

    audio::BufferHeader& header(int i) { return reinterpret_cast<audio::BufferHeader*>(buffer_block)[i]; }
};

void signal_stop(WavePlayer* player) { player->wait.signal_stop(); }

namespace {

void on_buffer_done(void* instance, audio::BufferHeader*) {
    auto* player = static_cast<WavePlayer*>(instance);
    {
        std::lock_guard guard(player->lock);
        ++player->free_buffers;
    }
    player->wait.give_permit();
}

void unprepare_all(WavePlayer* p) {
    for (int i = 0; i < kBuffers; ++i) {
        if (p->header(i).flags & audio::kPrepared) audio::unprepare(p->device, &p->header(i));
    }
}

// Frees what the start made; the device is closed first, so no callback can
// find the rest gone.
void free_parts(WavePlayer* p) {
    if (p->device) audio::close(p->device);
    free_samples(p->sample_copy, p->sample_length);
    std::free(p->buffer_block);
    delete p;
}

void release(WavePlayer* p) {
    PlayerList* list = p->list;
    list->remove(p);
    free_parts(p);
    list->feeder_ended();
}

// One fill of the next buffer. Returns false when the player has been
// released and the thread must end.
bool refill(WavePlayer* p) {
    int free_count;
    {
        std::lock_guard guard(p->lock);
        free_count = p->free_buffers;
    }
    if (free_count < 1) return true;

    audio::BufferHeader& h = p->header(p->next_buffer);
    if (h.flags & audio::kPrepared) audio::unprepare(p->device, &h);

    const std::uint32_t remaining = p->sample_length - p->position;
    const std::uint32_t n = remaining < kBufferBytes ? remaining : kBufferBytes;
    if (n >= 1) {
        std::memcpy(h.data, p->sample_copy + p->position, n);
        h.length = n;
        p->position += n;
        audio::prepare(p->device, &h);
        audio::write(p->device, &h);
        {
            std::lock_guard guard(p->lock);
            --p->free_buffers;
        }
        p->next_buffer = (p->next_buffer + 1) % kBuffers;
        return true;
    }

    // Every sample has been handed over; wait for the ring to come back.
    if (free_count < kBuffers) return true;
    if (!p->loop) {
        unprepare_all(p);
        release(p);
        return false;
    }
    {
        std::lock_guard guard(p->lock);
        p->position = 0;
        p->next_buffer = 0;
        p->free_buffers = kBuffers;
        p->wait.refill();
    }
    return true;
}

void feed(WavePlayer* p) {
    p->resumed.acquire();
    bool spare_warmed = false;
    for (;;) {
        if (p->wait.wait(kFeederTimeout) == FeederWait::Woken::Permit) {
            if (!refill(p)) return;
            // Once the first buffer is queued the sound has begun, with tens
            // of milliseconds in hand: time to warm the next long click's
            // spare, which the GUI thread must not wait for.
            if (!spare_warmed && p->position > 0) {
                warm_spare();
                spare_warmed = true;
            }
            continue;
        }
        // Stopped, or nothing came back in time.
        audio::pause(p->device);
        audio::reset(p->device);
        unprepare_all(p);
        release(p);
        return;
    }
}

// Opens the player's device when there is one. A player without a device
// still plays (silently, until its time-out or a stop); false only when the
// output layer itself could not get a thread or memory for the open, and
// the click is refused.
bool open_device(WavePlayer* p, const audio::PcmFormat& format) {
    try {
        if (audio::device_count() > 0) audio::open(&p->device, format, on_buffer_done, p);
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    p->device = nullptr;
    return false;
}

}  // namespace

int start_wave_player(PlayerList& list, const std::uint8_t* bytes, std::uint32_t length, std::int32_t loop) {
    std::optional<WavSound> sound = parse_wav(bytes, length);
    if (!sound) return 0;

    auto* p = new (std::nothrow) WavePlayer;
    if (!p) return 0;
    p->list = &list;
    p->sample_length = sound->sample_length;
    p->sample_copy = copy_samples(sound->samples, p->sample_length);
    if (!p->sample_copy) {
        free_parts(p);
        return 0;
    }
    p->loop = loop;
    p->position = 0;

    p->buffer_block = static_cast<std::uint8_t*>(std::calloc(1, kBlockBytes));
    if (!p->buffer_block) {
        free_parts(p);
        return 0;
    }
    std::uint8_t* buffers = p->buffer_block + kBuffers * sizeof(audio::BufferHeader);
    for (int i = 0; i < kBuffers; ++i) {
        p->header(i).data = buffers + i * kBufferBytes;
        p->header(i).length = kBufferBytes;
    }

    if (!open_device(p, sound->format)) {
        free_parts(p);
        return 0;
    }

    // The feeder is counted before it exists so that a shutdown stop never
    // sees zero while it starts.
    list.feeder_started();
    try {
        std::thread(feed, p).detach();
    } catch (const std::system_error&) {
        // No thread to be had (a process or thread limit, no memory for its
        // stack): the click is refused and nothing else changes.
        free_parts(p);
        list.feeder_ended();
        return 0;
    }
    try {
        list.add(p);
    } catch (const std::bad_alloc&) {
        // Unlisted, the feeder stops at once and releases what was made.
        p->wait.signal_stop();
        p->resumed.release();
        return 0;
    }
    p->resumed.release();
    return 1;
}

}  // namespace player
