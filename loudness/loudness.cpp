#include "loudness/loudness.h"

#include "loudness/plain_exp.h"

#include <ebur128.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace loudness {

namespace {

// What master() aims for, under the ceiling the bank promises: 16-bit
// rounding moves a peak by far less, 8-bit rounding by a few hundredths of a dB.
constexpr double kTruePeakAim = kTruePeakCeiling - 0.2;
constexpr double kLoudnessTolerance = 0.05;  // LU
constexpr double kLookAheadSeconds = 0.005;
constexpr double kReleaseSeconds = 0.08;

// libebur128's figures pass through libm, whose variants may differ in the
// last bit between CPUs; rounded to a thousandth of a dB they give the same
// gains, and so the same bytes, everywhere.
double rounded(double db) { return std::round(db * 1000.0) / 1000.0; }

double from_db(double db) { return expo(db * 0.11512925464970228); }  // 10^(db/20)

using State = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;

void destroy(ebur128_state* st) { ebur128_destroy(&st); }

double level_at(const Channels& c, std::size_t i) { return std::max(std::fabs(c.left[i]), std::fabs(c.right[i])); }

// The engine's own setting (audio/resampler.cpp): what it lets through
// above the clip's band adds to the peaks that the stream carries.
constexpr int kResamplerQuality = 6;

using Resampler = std::unique_ptr<SpeexResamplerState, void (*)(SpeexResamplerState*)>;

// The sound's channels interleaved at kPlayingRate, the filter's delay
// taken off the start and its tail flushed at the end.
std::vector<float> at_playing_rate(const Channels& c, unsigned channels) {
    std::vector<float> in(c.frames() * channels);
    for (std::size_t i = 0; i < c.frames(); ++i) {
        in[i * channels] = static_cast<float>(c.left[i]);
        if (channels == 2) in[i * channels + 1] = static_cast<float>(c.right[i]);
    }
    if (c.rate == kPlayingRate) return in;
    int error = 0;
    Resampler speex(
        speex_resampler_init(channels, static_cast<spx_uint32_t>(c.rate), kPlayingRate, kResamplerQuality, &error),
        speex_resampler_destroy);
    if (!speex) throw std::runtime_error("loudness: libspeexdsp could not start a resampler");
    speex_resampler_skip_zeros(speex.get());
    in.resize(in.size() + channels * static_cast<std::size_t>(speex_resampler_get_input_latency(speex.get())));
    std::vector<float> out(in.size() / channels * kPlayingRate / static_cast<std::size_t>(c.rate) * channels +
                           channels * 64);
    auto in_frames = static_cast<spx_uint32_t>(in.size() / channels);
    auto out_frames = static_cast<spx_uint32_t>(out.size() / channels);
    speex_resampler_process_interleaved_float(speex.get(), in.data(), &in_frames, out.data(), &out_frames);
    out.resize(out_frames * channels);
    return out;
}

}  // namespace

Level measure(Channels c, bool mono) {
    const unsigned channels = mono ? 1 : 2;
    State st(ebur128_init(channels, kPlayingRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK), destroy);
    if (!st) throw std::runtime_error("loudness: libebur128 could not start");
    if (mono) ebur128_set_channel(st.get(), 0, EBUR128_DUAL_MONO);
    const std::vector<float> heard = at_playing_rate(c, channels);
    ebur128_add_frames_float(st.get(), heard.data(), heard.size() / channels);
    double integrated = 0, peak = 0;
    ebur128_loudness_global(st.get(), &integrated);
    for (unsigned ch = 0; ch < channels; ++ch) {
        double p = 0;
        ebur128_true_peak(st.get(), ch, &p);
        peak = std::max(peak, p);
    }
    return {rounded(integrated), rounded(20 * std::log10(std::max(peak, 1e-10)))};
}

void limit(Channels c, double ceiling) {
    const std::size_t n = c.frames();
    const auto window = std::max<std::size_t>(1, static_cast<std::size_t>(kLookAheadSeconds * c.rate));
    // need[i]: the gain sample i allows. held[i]: the least need over the
    // look-ahead from i, with a release back towards 1 in between.
    std::vector<double> need(n), held(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double level = level_at(c, i);
        need[i] = level > ceiling ? ceiling / level : 1.0;
    }
    const double release = 1 - expo(-1.0 / (kReleaseSeconds * c.rate));
    std::deque<std::size_t> least;  // indices of a rising run of need over [i, i + window)
    double previous = 1.0;
    for (std::size_t i = 0, ahead = 0; i < n; ++i) {
        for (; ahead < std::min(n, i + window); ++ahead) {
            while (!least.empty() && need[least.back()] >= need[ahead]) least.pop_back();
            least.push_back(ahead);
        }
        while (least.front() < i) least.pop_front();
        held[i] = std::min(need[least.front()], previous + (1 - previous) * release);
        previous = held[i];
    }
    // The gain at i is the mean of held over the window that ends at i:
    // every one of those looked ahead as far as i, so none lets i pass the
    // ceiling, and the mean ramps the reduction in smoothly.
    double sum = held[0] * static_cast<double>(window);
    for (std::size_t i = 0; i < n; ++i) {
        sum += held[i] - (i >= window ? held[i - window] : held[0]);
        const double g = std::min(1.0, sum / static_cast<double>(window));
        c.left[i] *= g;
        c.right[i] *= g;
    }
}

Mastered master(Channels c, bool mono) {
    const Level dry = measure(c, mono);
    if (dry.integrated < -69) return Mastered::Silent;
    const std::vector<double> left(c.left.begin(), c.left.end()), right(c.right.begin(), c.right.end());
    double gain_db = kTargetLoudness - dry.integrated;
    double ceiling_db = kTruePeakAim;
    for (int round = 0; round < 24; ++round) {
        const double g = from_db(gain_db);
        for (std::size_t i = 0; i < c.frames(); ++i) {
            c.left[i] = left[i] * g;
            c.right[i] = right[i] * g;
        }
        if (dry.true_peak + gain_db > kTruePeakAim) limit(c, from_db(ceiling_db));
        const Level wet = measure(c, mono);
        const bool over = wet.true_peak > kTruePeakAim;
        const bool settled = std::fabs(wet.integrated - kTargetLoudness) <= kLoudnessTolerance;
        if (!over && settled) return Mastered::Done;
        // Peaks between the samples: hold the samples lower still, and make
        // up the loudness that costs in the same round.
        if (over) ceiling_db -= wet.true_peak - kTruePeakAim + 0.02;
        if (!settled) gain_db += kTargetLoudness - wet.integrated;
    }
    return Mastered::Unsettled;
}

}  // namespace loudness
