#include "loudness/loudness.h"

#include "loudness/plain_exp.h"

#include <ebur128.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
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

// to_playing_rate() in pieces: at most this many side by side, none shorter
// than the second, each fed this many frames ahead of its start, far more
// than the filter reaches.
constexpr std::size_t kPieces = 8;
constexpr std::size_t kShortestPiece = 48000;
constexpr std::size_t kPieceLead = 4096;
// A sound is measured in kPieces pieces side by side when it is longer than
// this (longer than any clip of the bank, whose figures then stay those of
// one pass). Its true peak's pieces are led in by kPeakLead frames and fed
// kPeakReach frames past their end, more than the interpolator's reach.
constexpr std::size_t kLongestWhole = 100 * kPlayingRate;
constexpr std::size_t kPeakLead = 1024;
constexpr std::size_t kPeakReach = 64;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kSliceFrames = 65536;

// One channel at kPlayingRate, the filter's delay taken off the start and
// its tail flushed at the end.
std::vector<float> channel_at_playing_rate(std::span<const double> channel, int rate) {
    std::vector<float> in(channel.begin(), channel.end());
    if (rate == kPlayingRate) return in;
    int error = 0;
    Resampler speex(speex_resampler_init(1, static_cast<spx_uint32_t>(rate), kPlayingRate, kResamplerQuality, &error),
                    speex_resampler_destroy);
    if (!speex) throw std::runtime_error("loudness: libspeexdsp could not start a resampler");
    speex_resampler_skip_zeros(speex.get());
    in.resize(in.size() + static_cast<std::size_t>(speex_resampler_get_input_latency(speex.get())));
    std::vector<float> out(in.size() * kPlayingRate / static_cast<std::size_t>(rate) + 64);
    auto in_frames = static_cast<spx_uint32_t>(in.size());
    auto out_frames = static_cast<spx_uint32_t>(out.size());
    speex_resampler_process_float(speex.get(), 0, in.data(), &in_frames, out.data(), &out_frames);
    out.resize(out_frames);
    return out;
}

// Runs each of `jobs` on a thread of its own (the first on this one), and
// waits for all: a long sound's channels take as long as one.
void side_by_side(std::vector<std::function<void()>> jobs) {
    std::vector<std::exception_ptr> errors(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < jobs.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                jobs[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    try {
        jobs[0]();
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

// The sound's channels (one for mono) at kPlayingRate, each resampled on
// its own, as the engine's resampler treats them.
std::vector<std::vector<float>> at_playing_rate(const Channels& c, unsigned channels) {
    std::vector<std::vector<float>> out(channels);
    std::vector<std::function<void()>> jobs;
    for (unsigned ch = 0; ch < channels; ++ch)
        jobs.emplace_back([&, ch] { out[ch] = channel_at_playing_rate(ch == 0 ? c.left : c.right, c.rate); });
    side_by_side(std::move(jobs));
    return out;
}

State meter(unsigned channels, int mode) {
    State st(ebur128_init(channels, kPlayingRate, mode), destroy);
    if (!st) throw std::runtime_error("loudness: libebur128 could not start");
    return st;
}

// The true peak of `channel` from frame `start` to `end`. A piece that does
// not start the sound is fed a lead of the frames before it, faded in, so
// the interpolator starts with the sound's own history rather than an edge
// of silence (an edge would ring above the true peak); the lead's own
// peaks stay under those its own piece finds there.
double true_peak_of(const std::vector<float>& channel, std::size_t start, std::size_t end) {
    const std::size_t from = start >= kPeakLead ? start - kPeakLead : 0;
    const std::size_t to = std::min(channel.size(), end + kPeakReach);
    std::vector<float> lead(channel.begin() + static_cast<std::ptrdiff_t>(from),
                            channel.begin() + static_cast<std::ptrdiff_t>(start));
    for (std::size_t i = 0; i < lead.size(); ++i)
        lead[i] *=
            static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(lead.size())));
    State st = meter(1, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(st.get(), lead.data(), lead.size());
    ebur128_add_frames_float(st.get(), channel.data() + start, to - start);
    double peak = 0;
    ebur128_true_peak(st.get(), 0, &peak);
    return peak;
}

}  // namespace

Stereo to_playing_rate(Channels c, bool mono) {
    Stereo out;
    if (c.rate == kPlayingRate) {
        out.left.assign(c.left.begin(), c.left.end());
        if (!mono) out.right.assign(c.right.begin(), c.right.end());
        return out;
    }
    // A long sound in pieces side by side. Each piece starts where the two
    // rates' sample grids meet (a multiple of `step` frames in, of `made`
    // out), so its samples fall where one pass would put them; it is fed
    // from well before its start, whose output is let go, and on past its
    // end by the filter's reach, so no piece hears an edge that is not the
    // sound's.
    const std::size_t frames = c.frames();
    const std::size_t shared = static_cast<std::size_t>(std::gcd(c.rate, kPlayingRate));
    const std::size_t step = static_cast<std::size_t>(c.rate) / shared, made = kPlayingRate / shared;
    const std::size_t lead = (kPieceLead + step - 1) / step * step;
    const std::size_t pieces = std::clamp<std::size_t>(frames / kShortestPiece, 1, kPieces);
    const std::size_t length = (frames / pieces + step - 1) / step * step;
    const unsigned channels = mono ? 1 : 2;
    std::vector<std::vector<float>> parts(pieces * channels);
    std::vector<std::function<void()>> jobs;
    for (std::size_t piece = 0; piece < pieces; ++piece)
        for (unsigned ch = 0; ch < channels; ++ch)
            jobs.emplace_back([&, piece, ch] {
                const std::span<const double> channel = ch == 0 ? c.left : c.right;
                const std::size_t start = std::min(frames, piece * length);
                const std::size_t end = piece + 1 == pieces ? frames : std::min(frames, start + length);
                const std::size_t from = start >= lead ? start - lead : 0;
                const std::size_t to = piece + 1 == pieces ? frames : std::min(frames, end + lead);
                std::vector<float> heard = channel_at_playing_rate(channel.subspan(from, to - from), c.rate);
                const std::size_t skip = (start - from) / step * made;
                const std::size_t keep =
                    piece + 1 == pieces ? heard.size() - std::min(skip, heard.size()) : (end - start) / step * made;
                heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(std::min(skip, heard.size())));
                heard.resize(std::min(keep, heard.size()));
                parts[piece * channels + ch] = std::move(heard);
            });
    side_by_side(std::move(jobs));
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        out.left.insert(out.left.end(), parts[piece * channels].begin(), parts[piece * channels].end());
        if (!mono)
            out.right.insert(out.right.end(), parts[piece * channels + 1].begin(), parts[piece * channels + 1].end());
        for (unsigned ch = 0; ch < channels; ++ch) parts[piece * channels + ch] = {};
    }
    return out;
}

Level measure(Channels c, bool mono) {
    const unsigned channels = mono ? 1 : 2;
    const std::vector<std::vector<float>> heard = at_playing_rate(c, channels);
    // The integrated loudness over every channel together, each channel's
    // true peak by itself, side by side; a long sound's in pieces, whose
    // loudness libebur128 gates as one.
    const std::size_t frames = heard[0].size();
    const std::size_t pieces = frames > kLongestWhole ? kPieces : 1;
    std::vector<State> meters;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        meters.push_back(meter(channels, EBUR128_MODE_I));
        if (mono) ebur128_set_channel(meters.back().get(), 0, EBUR128_DUAL_MONO);
    }
    std::vector<double> peaks(channels * pieces, 0.0);
    std::vector<std::function<void()>> jobs;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const std::size_t start = piece * frames / pieces, end = (piece + 1) * frames / pieces;
        jobs.emplace_back([&, piece, start, end] {
            // Interleaved a slice at a time, so a long sound needs no second copy.
            std::vector<float> both(kSliceFrames * channels);
            for (std::size_t at = start; at < end; at += kSliceFrames) {
                const std::size_t n = std::min(kSliceFrames, end - at);
                for (std::size_t i = 0; i < n; ++i)
                    for (unsigned ch = 0; ch < channels; ++ch) both[i * channels + ch] = heard[ch][at + i];
                ebur128_add_frames_float(meters[piece].get(), both.data(), n);
            }
        });
        for (unsigned ch = 0; ch < channels; ++ch)
            jobs.emplace_back(
                [&, ch, piece, start, end] { peaks[ch * pieces + piece] = true_peak_of(heard[ch], start, end); });
    }
    side_by_side(std::move(jobs));
    double integrated = 0;
    std::vector<ebur128_state*> states;
    for (const State& st : meters) states.push_back(st.get());
    ebur128_loudness_global_multiple(states.data(), states.size(), &integrated);
    const double peak = *std::max_element(peaks.begin(), peaks.end());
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
