// The mixer (audio/mixer.h, with its threads and lock): voices, groups,
// resampling, zombies and the silence count.
#include "audio/mixer.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

namespace audio {

namespace {

constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;

mix::SampleType sample_type(const FormatKey& key) {
    return key.bits == 8 ? mix::SampleType::U8 : mix::SampleType::S16LE;
}

std::uint32_t frame_bytes(const FormatKey& key) { return key.channels * key.bits / 8u; }

// Whole frames at `rate` in `microseconds`.
std::size_t frames_in(std::uint64_t microseconds, std::uint32_t rate) {
    return static_cast<std::size_t>(microseconds * rate / kMicrosecondsPerSecond);
}

BufferHeader* next_of(const BufferHeader* header) { return static_cast<BufferHeader*>(header->reserved); }

}  // namespace

bool Mixer::takes(const PcmFormat& format) {
    return (format.bits_per_sample == 8 || format.bits_per_sample == 16) && format.channels <= kMaxChannels;
}

bool Mixer::add(Voice& voice) {
    Group* group = group_for(voice.key);
    if (!group) return false;
    group->voices.push_back(&voice);
    voice.group = group;
    return true;
}

void Mixer::remove(Voice& voice) {
    if (voice.group) std::erase(voice.group->voices, &voice);
}

bool Mixer::queue(Voice& voice, BufferHeader* header) {
    if (voice.zombie()) {
        post_zombie(voice, header, header->length);
        return false;
    }
    header->reserved = nullptr;
    if (voice.tail)
        voice.tail->reserved = header;
    else
        voice.head = header;
    voice.tail = header;
    return !voice.paused;
}

bool Mixer::pause(Voice& voice) {
    const bool dropped = !voice.paused && voice.head;
    voice.paused = true;
    return dropped;
}

bool Mixer::reset(Voice& voice) {
    const bool dropped = voice.head != nullptr;
    for (BufferHeader* header = voice.head; header;) {
        BufferHeader* next = next_of(header);
        notifier_.post(&voice, voice.callback, voice.instance, header);
        header = next;
    }
    voice.head = voice.tail = nullptr;
    voice.offset = voice.part_bytes = 0;
    // A zombie's next buffer then plays from now on, after nothing.
    voice.zombie_end = Notifier::Clock::now();
    return dropped;
}

void Mixer::zombify_all() {
    for (auto& group : groups_)
        for (Voice* voice : std::vector(group->voices)) zombify(*voice);
}

void Mixer::zombify(Voice& voice) {
    if (voice.group) std::erase(voice.group->voices, &voice);
    voice.group = nullptr;
    voice.zombie_end = Notifier::Clock::now();
    std::uint32_t offset = voice.offset;
    for (BufferHeader* header = voice.head; header;) {
        BufferHeader* next = next_of(header);
        post_zombie(voice, header, header->length - offset);
        offset = 0;
        header = next;
    }
    voice.head = voice.tail = nullptr;
    voice.offset = voice.part_bytes = 0;
}

// Returns a zombie's buffer when it would have finished playing.
void Mixer::post_zombie(Voice& voice, BufferHeader* header, std::uint32_t bytes) {
    const std::uint64_t byte_rate = std::uint64_t{voice.key.rate} * frame_bytes(voice.key);
    voice.zombie_end = std::max(voice.zombie_end, Notifier::Clock::now()) +
                       std::chrono::nanoseconds(bytes * 1'000'000'000ull / byte_rate);
    notifier_.post(&voice, voice.callback, voice.instance, header, voice.zombie_end);
}

void Mixer::start_stream(std::uint32_t rate) {
    stream_rate_ = rate;
    chunk_frames_ = std::max<std::size_t>(frames_in(kChunkMicroseconds, rate), 1);
    cork_after_frames_ = frames_in(kSilenceBeforeCorkMicroseconds, rate);
    for (auto& group : groups_)
        if (!fit_to_stream(*group))
            for (Voice* voice : std::vector(group->voices)) zombify(*voice);
}

Group* Mixer::group_for(const FormatKey& key) {
    for (auto& group : groups_)
        if (group->key == key) return group.get();
    auto group = std::make_unique<Group>();
    group->key = key;
    group->weights = mix::stereo_weights(key.channels);
    if (stream_rate_ != 0 && !fit_to_stream(*group)) return nullptr;
    groups_.push_back(std::move(group));
    return groups_.back().get();
}

// Sizes the group's buffers for the stream's rate and gives it a resampler
// when its rate is another. False when either cannot be had.
bool Mixer::fit_to_stream(Group& group) {
    if (group.stream_rate == stream_rate_ && !group.out.empty()) return true;
    group.resampler.reset();
    if (group.key.rate != stream_rate_) {
        group.resampler = Resampler::make(group.key.rate, stream_rate_);
        if (!group.resampler) return false;
    }
    // Enough of the format's frames for a chunk at the stream's rate, and one
    // for the resampler's rounding.
    const std::size_t frames = chunk_frames_ * group.key.rate / stream_rate_ + 2;
    try {
        group.sum.assign(frames * group.key.channels, 0);
        group.spread.assign(frames * kStereo, 0);
        group.out.assign(chunk_frames_ * kStereo, 0);
    } catch (const std::bad_alloc&) {
        group.resampler.reset();
        group.out.clear();
        return false;
    }
    group.stream_rate = stream_rate_;
    group.spread_used = group.spread_frames = 0;
    return true;
}

bool Mixer::has_sound() const {
    for (const auto& group : groups_)
        for (const Voice* voice : group->voices)
            if (voice->head && !voice->paused) return true;
    return false;
}

bool Mixer::mix(std::span<float> out) {
    assert(stream_rate_ != 0);
    bool sounded = false;
    const std::size_t chunk = chunk_frames_ * kStereo;
    for (std::size_t at = 0; at < out.size(); at += chunk)
        sounded |= mix_chunk(out.subspan(at).first(std::min(chunk, out.size() - at)));
    return sounded;
}

// At most a chunk: what the groups' buffers hold.
bool Mixer::mix_chunk(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    bool sounded = false;
    for (auto& group : groups_) sounded |= mix_group(*group, out);
    silence_frames_ = sounded ? 0 : silence_frames_ + out.size() / kStereo;
    return sounded;
}

// Adds the group's next `out.size() / 2` frames at the stream's rate to
// `out`. Returns whether any voice had frames. A group that has been quiet
// for a chunk has let its resampler's last sound out and is skipped.
bool Mixer::mix_group(Group& group, std::span<float> out) {
    const std::size_t frames = out.size() / kStereo;
    if (group.out.empty() || (group.voices.empty() && group.quiet_frames >= chunk_frames_)) return false;
    bool sounded = false;
    std::size_t made = 0;
    while (made < frames) {
        if (group.spread_used == group.spread_frames) {
            // Only what this chunk still needs, so voices are not taken
            // further ahead of the stream than the resampler's rounding.
            const std::size_t wanted =
                group.resampler ? (frames - made) * group.key.rate / stream_rate_ + 1 : frames - made;
            const std::size_t mixed = mix_spread(group, std::min(wanted, group.spread.size() / kStereo));
            sounded |= mixed > 0;
        }
        std::size_t in = group.spread_frames - group.spread_used;
        std::size_t produced = frames - made;
        const float* from = &group.spread[group.spread_used * kStereo];
        if (group.resampler) {
            group.resampler->process(from, in, &group.out[made * kStereo], produced);
        } else {
            produced = in = std::min(in, produced);
            std::copy_n(from, in * kStereo, &group.out[made * kStereo]);
        }
        group.spread_used += in;
        made += produced;
        if (in == 0 && produced == 0) break;
    }
    mix::add_clipped(out.first(made * kStereo), std::span<const float>(group.out).first(made * kStereo));
    return sounded;
}

// Sums the group's voices for the next `frames` frames of its format into
// `spread`, in stereo. Returns how many frames had sound in any voice.
std::size_t Mixer::mix_spread(Group& group, std::size_t frames) {
    std::span<std::int32_t> sum(group.sum.data(), frames * group.key.channels);
    std::fill(sum.begin(), sum.end(), 0);
    bool sounded = false;
    for (Voice* voice : group.voices)
        if (!voice->paused) sounded |= take_frames(*voice, sum);
    mix::to_stereo(sum, sample_type(group.key), group.weights, {group.spread.data(), frames * kStereo});
    group.spread_used = 0;
    group.spread_frames = frames;
    // A group quiet for a chunk has let its last sound out of the resampler,
    // which holds nothing but silence now: started afresh, it lets the new
    // sound out at once instead of after the filter's delay.
    if (sounded && group.resampler && group.quiet_frames >= chunk_frames_) group.resampler->restart();
    group.quiet_frames = sounded ? 0 : group.quiet_frames + frames * stream_rate_ / group.key.rate;
    return sounded ? frames : 0;
}

// Adds the voice's next frames to the front of `sum`. A header whose last
// byte is in goes back to its owner: its samples are in our hands.
bool Mixer::take_frames(Voice& voice, std::span<std::int32_t> sum) {
    const std::uint32_t frame = frame_bytes(voice.key);
    const std::size_t channels = voice.key.channels;
    const std::size_t frames = sum.size() / channels;
    const mix::SampleType type = sample_type(voice.key);
    std::size_t done = 0;
    while (done < frames && voice.head) {
        BufferHeader* header = voice.head;
        const std::uint32_t left = header->length - voice.offset;
        if (voice.part_bytes > 0 || left < frame) {
            const std::uint32_t n = std::min(frame - voice.part_bytes, left);
            std::memcpy(voice.part.data() + voice.part_bytes, header->data + voice.offset, n);
            voice.part_bytes += n;
            voice.offset += n;
            if (voice.part_bytes == frame) {
                mix::accumulate(sum.subspan(done * channels, channels), {voice.part.data(), frame}, type);
                voice.part_bytes = 0;
                ++done;
            }
        } else {
            const std::size_t n = std::min<std::size_t>(left / frame, frames - done);
            mix::accumulate(sum.subspan(done * channels, n * channels), {header->data + voice.offset, n * frame}, type);
            voice.offset += static_cast<std::uint32_t>(n * frame);
            done += n;
        }
        if (voice.offset == header->length) {
            voice.head = next_of(header);
            if (!voice.head) voice.tail = nullptr;
            voice.offset = 0;
            notifier_.post(&voice, voice.callback, voice.instance, header);
        }
    }
    return done > 0;
}

// Drops what the resamplers hold of a stopped sound. Sound mixed after this
// belongs to voices that play on.
void Mixer::cut() {
    for (auto& group : groups_) {
        if (group->resampler) group->resampler->drop();
        group->spread_used = group->spread_frames = 0;
        group->quiet_frames = chunk_frames_;
    }
}

}  // namespace audio
