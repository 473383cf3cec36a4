// Brings float stereo from one rate to another, for the engine's groups of
// voices whose format's rate is not the stream's. Over libspeexdsp: at
// quality 6 its distortion stays well under that of the servers' own default
// converters, with a delay of about a millisecond and a cost per group, not
// per voice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct SpeexResamplerState_;

namespace audio {

class Resampler {
public:
    // Null when the library refuses the rates or has no memory.
    static std::unique_ptr<Resampler> make(std::uint32_t from_rate, std::uint32_t to_rate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts up to `in_frames` frames of `in` into up to `out_frames` of
    // `out`; on return both hold how many frames were used and made.
    void process(const float* in, std::size_t& in_frames, float* out, std::size_t& out_frames);

    // Starts the next sound at once, without the filter's delay, once the
    // sound it holds has died away (a group quiet for a chunk).
    void restart();
    // Forgets the sound it holds, on every channel, and restarts: after a
    // stop.
    void drop();

private:
    explicit Resampler(SpeexResamplerState_* speex) : speex_(speex) {}
    SpeexResamplerState_* speex_;
};

}  // namespace audio
