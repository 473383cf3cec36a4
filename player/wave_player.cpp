// Wave players: start, feeder cycle, completion callback and release.
//
// Threads:
// - The caller's thread (the GUI thread) runs the whole start: parse, sample
//   copy, buffer ring, device open, feeder creation, listing and the first
//   buffer, so the sound starts without waiting for the new thread to be
//   given a core. The feeder waits on `resumed` until then.
// - Each player's feeder thread does the rest of its buffer work and, as its
//   last act, releases the player. From its first run it owns the player.
//   Once a buffer is queued it has the spare sample copy made again
//   (player/sample_copies.h).
// - The audio layer's thread runs the completion callback.
//
// Locks: `lock` guards `free_buffers` (start, feeder and callback); the list
// lock (PlayerList) guards the list; no path holds both. `position`,
// `next_buffer` and the headers between their returns belong to the start
// until it releases the feeder, and to the feeder alone after. The refill
// permits and the stop signal guard themselves (FeederWait); the sample
// copy is read-only and its holders are counted by SampleCopies; a bounded
// caller's place is an atomic count of its own (player/voice_limit.h).
#include "player/wave_player.h"

#include "audio/output.h"
#include "player/dispatch.h"
#include "player/feeder_wait.h"
#include "player/wav_parse.h"

#include <atomic>
#include <cstdio>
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

}  // namespace

struct WavePlayer {
    const SampleCopy* samples = nullptr;   // shared with every voice of the same unchanging bytes
    audio::Device* device = nullptr;       // none when there was no device or it refused the format
    std::uint8_t* buffer_block = nullptr;  // kBuffers headers, then kBuffers buffers
    int free_buffers = kBuffers;
    int next_buffer = 0;
    std::uint32_t position = 0;
    FeederWait wait{kBuffers};
    std::binary_semaphore resumed{0};  // the feeder waits on it before its first cycle
    std::mutex lock;
    std::int32_t loop = 0;
    WavePlayers* players = nullptr;
    VoicePlace place;  // a bounded caller's, given back as the player is freed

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
    p->players->copies.release(p->samples);
    std::free(p->buffer_block);
    delete p;
}

// Counting the feeder out is the very last act: after it the host may go.
void release(WavePlayer* p) {
    PlayerList& list = p->players->list;
    list.remove(p);
    free_parts(p);
    list.feeder_ended();
}

// Hands the next samples over in the next buffer, which is free; false when
// every sample has been handed over.
bool queue_next(WavePlayer* p) {
    const std::uint32_t remaining = p->samples->length - p->position;
    const std::uint32_t n = remaining < kBufferBytes ? remaining : kBufferBytes;
    if (n == 0) return false;
    audio::BufferHeader& h = p->header(p->next_buffer);
    if (h.flags & audio::kPrepared) audio::unprepare(p->device, &h);
    std::memcpy(h.data, p->samples->bytes + p->position, n);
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

// One fill of the next buffer. Returns false when the player has been
// released and the thread must end.
bool refill(WavePlayer* p) {
    int free_count;
    {
        std::lock_guard guard(p->lock);
        free_count = p->free_buffers;
    }
    if (free_count < 1) return true;
    if (queue_next(p)) return true;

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
    bool spare_made = false;
    for (;;) {
        const FeederWait::Woken woken = p->wait.wait(p->players->feeder_timeout);
        if (woken == FeederWait::Woken::Permit) {
            if (!refill(p)) return;
            // Once the first buffer is queued the sound has begun, with tens
            // of milliseconds in hand: time to make the spare for the next
            // long click, which the GUI thread must not wait for.
            if (!spare_made && p->position > 0) {
                p->players->copies.make_spare();
                spare_made = true;
            }
            continue;
        }
        // Nothing came back in time, but the output sleeps and will give the
        // buffers back, with the sound where it was, when it wakes.
        if (woken == FeederWait::Woken::TimedOut && audio::suspended(p->device)) continue;
        // Stopped, or nothing came back in time.
        audio::pause(p->device);
        audio::reset(p->device);
        unprepare_all(p);
        release(p);
        return;
    }
}

// Opens the player's device when there is one. A player without a device
// still plays (silently, until its time-out or a stop); Started unless the
// output layer itself could not get a thread or memory for the open, and
// the click is refused.
Outcome open_device(WavePlayer* p, const audio::PcmFormat& format) {
    try {
        if (audio::device_count() > 0) audio::open(&p->device, format, on_buffer_done, p);
        return Outcome::Started;
    } catch (const std::system_error&) {
        p->device = nullptr;
        return Outcome::NoThread;
    } catch (const std::bad_alloc&) {
        p->device = nullptr;
        return Outcome::NoMemory;
    }
}

// The player's sample copy and buffer ring; false when memory ran out.
bool allocate(WavePlayer* p, const WavSound& sound) {
    p->samples = p->players->copies.take(sound.samples, sound.sample_length);
    if (!p->samples) return false;
    p->buffer_block = static_cast<std::uint8_t*>(std::calloc(1, kBlockBytes));
    if (!p->buffer_block) return false;
    std::uint8_t* buffers = p->buffer_block + kBuffers * sizeof(audio::BufferHeader);
    for (int i = 0; i < kBuffers; ++i) {
        p->header(i).data = buffers + i * kBufferBytes;
        p->header(i).length = kBufferBytes;
    }
    return true;
}

// A board that stays mute because the user's limits leave no memory or
// thread for a clip says so, once for each run of refused clicks rather
// than at every click.
std::atomic<bool> refusals_reported{false};

void report_refused() {
    if (refusals_reported.exchange(true)) return;
    std::fputs(
        "sfxboard: a clip could not start: no memory or thread to spare"
        " (a limit on this user's processes or on the address space?)\n",
        stderr);
}

// A click refused for want of memory or a thread: nothing else changes.
int refuse(WavePlayer* p, Outcome why, Admission* admission) {
    free_parts(p);
    report_refused();
    if (admission) admission->outcome = why;
    return 0;
}

enum class FeederStart { Started, Closed, NoThread, NoMemory };

// Makes the feeder thread, counted before it exists so that a shutdown stop
// never sees zero while it starts. The list is closed during the shutdown
// stop; no thread is to be had under a process or thread limit, or without
// memory for its stack or its state.
FeederStart start_feeder(WavePlayer* p) {
    PlayerList& list = p->players->list;
    if (!list.admit_feeder()) return FeederStart::Closed;
    FeederStart started = FeederStart::NoThread;
    try {
        std::thread(feed, p).detach();
        return FeederStart::Started;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
        started = FeederStart::NoMemory;
    }
    list.feeder_ended();
    return started;
}

}  // namespace

int start_wave_player(WavePlayers& players, const std::uint8_t* bytes, std::uint32_t length, std::int32_t loop,
                      Admission* admission) {
    std::optional<WavSound> sound = parse_wav(bytes, length);
    if (!sound) return 0;

    auto* p = new (std::nothrow) WavePlayer;
    if (!p) {
        if (admission) admission->outcome = Outcome::NoMemory;
        return 0;
    }
    p->players = &players;
    p->loop = loop;
    p->position = 0;
    if (admission) p->place = std::move(admission->place);
    if (!allocate(p, *sound)) return refuse(p, Outcome::NoMemory, admission);
    if (const Outcome opened = open_device(p, sound->format); opened != Outcome::Started)
        return refuse(p, opened, admission);
    switch (start_feeder(p)) {
    case FeederStart::Started: break;
    case FeederStart::Closed: free_parts(p); return 0;
    case FeederStart::NoThread: return refuse(p, Outcome::NoThread, admission);
    case FeederStart::NoMemory: return refuse(p, Outcome::NoMemory, admission);
    }
    refusals_reported = false;

    // A listed player's first buffer goes out from here; then the feeder,
    // released, owns the player. An unlisted one (the host is shutting down,
    // or no memory to list it) stops at once and its feeder releases what
    // was made.
    bool listed = false;
    try {
        listed = players.list.add(p);
    } catch (const std::bad_alloc&) {
        if (admission) admission->outcome = Outcome::NoMemory;
    }
    if (!listed) {
        p->wait.signal_stop();
    } else if (p->wait.take_permit()) {
        queue_next(p);
    }
    p->resumed.release();
    if (admission && listed) admission->outcome = Outcome::Started;
    return listed ? 1 : 0;
}

}  // namespace player
