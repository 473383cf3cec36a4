#include "audio/resampler.h"

#include <speex/speex_resampler.h>

#include <array>
#include <new>

namespace audio {

namespace {

constexpr int kQuality = 6;
constexpr int kChannels = 2;

}  // namespace

std::unique_ptr<Resampler> Resampler::make(std::uint32_t from_rate, std::uint32_t to_rate) {
    int error = 0;
    SpeexResamplerState* speex = speex_resampler_init(kChannels, from_rate, to_rate, kQuality, &error);
    if (!speex) return nullptr;
    speex_resampler_skip_zeros(speex);
    std::unique_ptr<Resampler> resampler(new (std::nothrow) Resampler(speex));
    if (!resampler) speex_resampler_destroy(speex);
    return resampler;
}

Resampler::~Resampler() { speex_resampler_destroy(speex_); }

void Resampler::process(const float* in, std::size_t& in_frames, float* out, std::size_t& out_frames) {
    auto in_length = static_cast<spx_uint32_t>(in_frames);
    auto out_length = static_cast<spx_uint32_t>(out_frames);
    speex_resampler_process_interleaved_float(speex_, in, &in_length, out, &out_length);
    in_frames = in_length;
    out_frames = out_length;
}

void Resampler::restart() {
    speex_resampler_reset_mem(speex_);
    speex_resampler_skip_zeros(speex_);
}

// libspeexdsp's reset clears one stretch of the channels' history from the
// start, which is the first channel's alone: the second's is pushed out with
// silence first, a filter's length of it.
void Resampler::drop() {
    std::array<float, kChannels * 256> scrap;
    const auto history = 2 * static_cast<spx_uint32_t>(speex_resampler_get_input_latency(speex_));
    for (spx_uint32_t pushed = 0; pushed < history;) {
        spx_uint32_t in = history - pushed, out = scrap.size() / kChannels;
        speex_resampler_process_interleaved_float(speex_, nullptr, &in, scrap.data(), &out);
        if (in == 0 && out == 0) break;
        pushed += in;
    }
    restart();
}

}  // namespace audio
