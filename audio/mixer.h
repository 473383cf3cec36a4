// The engine's mixer: every open device of the Pulse backend is a voice here.
// Voices of one sample format (rate, channels, bits) form a group: they are
// summed in their format, the sum is spread to stereo and brought to the
// stream's rate by the group's resampler, and the groups are added into the
// span of float stereo the mixer is handed. It needs no server: the backend
// hands it the memory of its stream's writes, a test a vector.
//
// A buffer goes back to its owner once its last byte is mixed. A part frame
// at the end of a buffer is completed by the next buffer's first bytes, as a
// clip's data runs on across buffers. A paused voice plays nothing more: the
// layer has no restart. Voices of a lost server are zombies: their buffers
// come back when they would have finished playing, so no owner waits for ever
// and clips end on time. The mixer counts the frames of silence it has made
// since the last sound, which tell the stream when to cork.
//
// Threads: none of its own. Every call runs under the caller's lock (the
// backend's mainloop lock), which guards every field of Mixer, Group and
// Voice that can change after a voice is added. Buffers go back through the
// notifier, whose own mutex is taken inside that lock.
#pragma once

#include "audio/backend.h"
#include "audio/mix.h"
#include "audio/notifier.h"
#include "audio/resampler.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace audio {

// More than any WAV channel layout names; beyond it a format is refused.
inline constexpr unsigned kMaxChannels = 32;
inline constexpr unsigned kStereo = 2;

struct FormatKey {
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
    bool operator==(const FormatKey&) const = default;
};

struct Group;

struct Voice : Device {
    FormatKey key{};
    DoneCallback callback = nullptr;
    void* instance = nullptr;
    Group* group = nullptr;  // null once a zombie
    // Written headers not yet taken for playing, linked through `reserved`.
    BufferHeader* head = nullptr;
    BufferHeader* tail = nullptr;
    std::uint32_t offset = 0;  // bytes of `head` already mixed
    // The start of a frame whose end is in the next buffer.
    std::array<std::uint8_t, kMaxChannels * 2> part{};
    std::uint32_t part_bytes = 0;
    bool paused = false;
    Notifier::Clock::time_point zombie_end;  // when a zombie's last buffer would have finished

    bool zombie() const { return group == nullptr; }
};

// The voices of one format, and what brings their sum to the stream.
struct Group {
    FormatKey key;
    mix::StereoWeights weights;
    std::vector<Voice*> voices;
    std::unique_ptr<Resampler> resampler;  // null while the stream has this rate, or none yet
    std::uint32_t stream_rate = 0;         // what `resampler` converts to
    std::vector<std::int32_t> sum;         // one chunk of the format's frames
    std::vector<float> spread;             // the same frames in stereo
    std::size_t spread_used = 0;           // frames of `spread` the resampler has taken
    std::size_t spread_frames = 0;         // frames in `spread`
    std::vector<float> out;                // one chunk at the stream's rate
    std::size_t quiet_frames = 0;          // frames mixed without a sound since the last one
};

class Mixer {
public:
    // The server stream's target length, and what the mixer makes at a time.
    static constexpr std::uint64_t kChunkMicroseconds = 20'000;
    // Silence made after the last sound before the stream is corked: far
    // more than it takes to push the sound out of the stream's buffer and the
    // sink's (each at most a chunk), so corking cuts nothing off, and long
    // enough to keep the stream running between the clicks of a burst.
    static constexpr std::uint64_t kSilenceBeforeCorkMicroseconds = 3'000'000;

    explicit Mixer(Notifier& notifier) : notifier_(notifier) {}
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Whether a voice of this format can be mixed at all.
    static bool takes(const PcmFormat& format);

    // Puts the voice (its key, callback and instance set) into its format's
    // group. False when the group cannot be had: no memory, or rates the
    // resampler refuses.
    bool add(Voice& voice);
    // Takes the voice out; its buffers are the caller's to have reset first.
    void remove(Voice& voice);
    // Queues a written buffer, or times a zombie's return. True when the
    // voice is to play it: it is neither paused nor a zombie.
    bool queue(Voice& voice, BufferHeader* header);
    // Both return whether the voice had sound queued, which is now dropped.
    // A reset hands every buffer back (the caller hurries the notifier).
    bool pause(Voice& voice);
    bool reset(Voice& voice);
    // The server is lost: every voice plays on as a zombie.
    void zombify_all();

    // A stream at `rate` takes the sound: the groups are fitted to it, and the
    // voices of a group that cannot be fitted become zombies. Until then and
    // after end_stream(), new groups wait for the next stream.
    void start_stream(std::uint32_t rate);
    void end_stream() { stream_rate_ = 0; }
    std::size_t chunk_frames() const { return chunk_frames_; }

    bool has_sound() const;
    // Writes the next `out.size() / 2` frames of the sum to `out`, while a
    // stream takes the sound. Returns whether any voice had frames in them.
    bool mix(std::span<float> out);
    // The server's buffer was flushed after a stop: what the resamplers hold
    // of the stopped sound goes too, and the next sound starts at once.
    void cut();

    // Silence counted since the last sound, or since a new start of the count.
    void restart_silence() { silence_frames_ = 0; }
    bool quiet_for_a_chunk() const { return silence_frames_ >= chunk_frames_; }
    bool quiet_long_enough_to_cork() const { return silence_frames_ >= cork_after_frames_; }

private:
    Group* group_for(const FormatKey& key);
    bool fit_to_stream(Group& group);
    bool mix_chunk(std::span<float> out);
    bool mix_group(Group& group, std::span<float> out);
    std::size_t mix_spread(Group& group, std::size_t frames);
    bool take_frames(Voice& voice, std::span<std::int32_t> sum);
    void zombify(Voice& voice);
    void post_zombie(Voice& voice, BufferHeader* header, std::uint32_t bytes);

    Notifier& notifier_;
    std::vector<std::unique_ptr<Group>> groups_;
    std::uint32_t stream_rate_ = 0;  // while a stream takes the sound
    std::size_t chunk_frames_ = 0;   // kChunkMicroseconds at the stream's rate
    std::size_t cork_after_frames_ = 0;
    std::size_t silence_frames_ = 0;  // frames of silence made since the last sound
};

}  // namespace audio
