#include "audio/resampler.h"

#include <speex/speex_resampler.h>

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

}  // namespace audio
