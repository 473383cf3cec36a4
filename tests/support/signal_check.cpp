/*
 * Measures int16 recordings and builds test sounds in memory, through free functions that share no
 * state but the full-scale constant. Frame sums and energies are gathered as 64-bit integers and
 * become doubles only for levels, limits and correlations. Both edges of a sound come from one
 * sliding-window search, walked forwards or backwards. Pattern search mixes each input to one
 * channel, correlates through the FFT and then normalises every offset by its window's energy. The
 * generators make interleaved samples, and both WAV overloads end in one header writer.
 */
#include "signal_check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>

namespace sound_check {
namespace {

// Magnitude of the lowest int16, so no sample measures above 1.0. The tone generator scales by
// 32767 instead, to keep its positive peak within int16.
constexpr double kFullScale = 32768.0;

// Each frame's channels summed: the mix, at `channels` times the scale.
std::vector<std::int64_t> mixed(Audio audio) {
    std::vector<std::int64_t> mix(audio.frames(), 0);
    for (std::size_t frame = 0; frame < mix.size(); ++frame) {
        for (int channel = 0; channel < audio.channels; ++channel) {
            mix[frame] += audio.samples[frame * audio.channels + channel];
        }
    }
    return mix;
}

// Works in 64 bits because two samples of -32768 already sum to 2^31, one more than a 32-bit int
// holds.
std::int64_t frame_energy(Audio audio, std::size_t frame) {
    std::int64_t energy = 0;
    for (int channel = 0; channel < audio.channels; ++channel) {
        const std::int64_t sample = audio.samples[frame * audio.channels + channel];
        energy += sample * sample;
    }
    return energy;
}

// The comparison is strict, as the window's energy test is. The sample is promoted to int before
// abs, so -32768 gives 32768.
bool frame_beyond(Audio audio, std::size_t frame, double limit) {
    for (int channel = 0; channel < audio.channels; ++channel) {
        if (std::abs(audio.samples[frame * audio.channels + channel]) > limit) return true;
    }
    return false;
}

// `onset` counted from the start, or from the end when `backwards`: the
// distance in frames from that edge to the first loud frame.
std::optional<std::size_t> first_loud_frame(Audio audio, double threshold, std::size_t window_frames, bool backwards) {
    const std::size_t frames = audio.frames();
    // A recording shorter than one window has no onset, however loud it is.
    if (window_frames == 0 || frames < window_frames) return std::nullopt;
    // Maps a step from the chosen edge to a frame: with 1000 frames, backwards step 0 is frame
    // 999. The search below counts only in steps, so it serves both directions.
    auto frame_at = [&](std::size_t step) { return backwards ? frames - 1 - step : step; };

    // Sums of squares in integers stay exact however far the window slides.
    const double limit = threshold * kFullScale;
    // Compares summed squares, which spares a division and a root per step. Threshold 0.01 gives a
    // limit of 327.68; 480 stereo frames then need an energy above 327.68² * 960, about 103.1
    // million.
    const double energy_limit = limit * limit * static_cast<double>(window_frames * audio.channels);
    std::int64_t energy = 0;
    for (std::size_t step = 0; step < window_frames; ++step) energy += frame_energy(audio, frame_at(step));

    for (std::size_t start = 0;; ++start) {
        if (static_cast<double>(energy) > energy_limit) {
            // An RMS above the limit needs at least one sample above it, so the scan finds its
            // frame inside this window.
            for (std::size_t step = start; step < start + window_frames; ++step) {
                if (frame_beyond(audio, frame_at(step), limit)) return step;
            }
        }
        // Tested before sliding: the next line reads the frame just past the window, which doesn't
        // exist once the window touches the far edge.
        if (start + window_frames == frames) return std::nullopt;
        energy += frame_energy(audio, frame_at(start + window_frames)) - frame_energy(audio, frame_at(start));
    }
}

// In-place radix-2 FFT; `values.size()` is a power of two. `inverse` leaves
// out the 1/n scaling.
void fft(std::vector<std::complex<double>>& values, bool inverse) {
    const std::size_t n = values.size();
    // Puts the values in bit-reversed order, which the in-place butterflies need. j counts upwards
    // with its carry running from the top bit down: for n = 8, i = 1 gives j = 4 and i = 3 gives j
    // = 6. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    // Each pass joins neighbouring transforms of half the length into one of the full length,
    // until one spans all values.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2 * std::numbers::pi / static_cast<double>(length) * (inverse ? 1 : -1);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

std::vector<std::uint8_t> wav_bytes(int rate, int channels, int bits, std::span<const std::uint8_t> data) {
    const auto data_size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t pad = data_size % 2;  // RIFF chunks have even lengths
    const auto block_align = static_cast<std::uint32_t>(channels * bits / 8);

    std::vector<std::uint8_t> file(44 + data_size + pad, 0);
    std::size_t at = 0;
    auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) file[at++] = static_cast<std::uint8_t>(four[i]);
    };
    auto le = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at++] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    text("RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and size but counts the pad; the data size
    // further down doesn't count it. Three data bytes give a 48-byte file, a RIFF size of 40 and a
    // data size of 3.
    le(36 + data_size + pad, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);  // integer PCM
    le(static_cast<std::uint32_t>(channels), 2);
    le(static_cast<std::uint32_t>(rate), 4);
    le(static_cast<std::uint32_t>(rate) * block_align, 4);
    le(block_align, 2);
    le(static_cast<std::uint32_t>(bits), 2);
    text("data");
    le(data_size, 4);
    std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

}  // namespace

std::vector<double> rms_per_window(Audio audio, std::size_t window_frames) {
    std::vector<double> levels;
    if (window_frames == 0) return levels;
    // A partial window at the end is dropped: 1000 frames in windows of 300 give three levels.
    for (std::size_t start = 0; start + window_frames <= audio.frames(); start += window_frames) {
        double energy = 0;
        for (std::size_t frame = start; frame < start + window_frames; ++frame) {
            energy += static_cast<double>(frame_energy(audio, frame));
        }
        levels.push_back(std::sqrt(energy / static_cast<double>(window_frames * audio.channels)) / kFullScale);
    }
    return levels;
}

double tone_amplitude(Audio audio, int rate, double frequency, std::size_t first, std::size_t count) {
    // Clamping first before subtracting keeps the unsigned difference from wrapping. With 1000
    // frames, first 900 and count 400 leave 100 frames; a start past the end leaves none.
    count = std::min(count, audio.frames() - std::min(first, audio.frames()));
    if (count == 0) return 0.0;
    // Goertzel's recurrence yields one DFT bin; the Hann window keeps a
    // neighbouring tone from leaking into it.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double previous = 0, before_previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double sample = 0;
        for (int channel = 0; channel < audio.channels; ++channel) {
            sample += audio.samples[(first + i) * audio.channels + channel];
        }
        // Averages the channels, so tones in opposite phase cancel here.
        sample /= audio.channels * kFullScale;
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / count);
        const double current = sample * hann + coefficient * previous - before_previous;
        before_previous = previous;
        previous = current;
    }
    // The bin's squared magnitude, from the last two states alone. Rounding can take it just below
    // zero, hence the clamp before the root.
    const double power =
        previous * previous + before_previous * before_previous - coefficient * previous * before_previous;
    // A sine of amplitude a gives a bin of a * count / 2, halved by the window.
    return 4 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

std::optional<std::size_t> onset(Audio audio, double threshold, std::size_t window_frames) {
    return first_loud_frame(audio, threshold, window_frames, false);
}

std::optional<std::size_t> end_of_sound(Audio audio, double threshold, std::size_t window_frames) {
    const auto from_end = first_loud_frame(audio, threshold, window_frames, true);
    if (!from_end) return std::nullopt;
    // With 1000 frames and the last loud one at 799, the backward search returns 200, and 1000 -
    // 200 = 800 is one past it.
    return audio.frames() - *from_end;
}

Match find_pattern(Audio audio, Audio pattern) {
    const std::vector<std::int64_t> haystack = mixed(audio);
    const std::vector<std::int64_t> needle = mixed(pattern);
    // Correlation 0 in the result means no match; its offset 0 is then no position.
    if (needle.empty() || needle.size() > haystack.size()) return {};

    // All correlations at once: IFFT(FFT(haystack) * conj(FFT(needle))).
    const std::size_t size = std::bit_ceil(haystack.size() + needle.size());
    std::vector<std::complex<double>> a(size), b(size);
    std::copy(haystack.begin(), haystack.end(), a.begin());
    std::copy(needle.begin(), needle.end(), b.begin());
    fft(a, false);
    fft(b, false);
    for (std::size_t i = 0; i < size; ++i) a[i] *= std::conj(b[i]);
    fft(a, true);

    double needle_energy = 0;
    for (std::int64_t value : needle) needle_energy += static_cast<double>(value * value);
    if (needle_energy == 0) return {};
    // Running sums give any window's energy by one subtraction, exactly, since they are integers.
    std::vector<std::int64_t> prefix_energy(haystack.size() + 1, 0);
    for (std::size_t i = 0; i < haystack.size(); ++i) {
        prefix_energy[i + 1] = prefix_energy[i] + haystack[i] * haystack[i];
    }

    // Below about one step of the mix per frame a window counts as silence:
    // normalisation would otherwise blow noise up into a match.
    const double silence = static_cast<double>(needle.size()) * audio.channels * audio.channels;
    Match best;
    for (std::size_t offset = 0; offset + needle.size() <= haystack.size(); ++offset) {
        const auto energy = static_cast<double>(prefix_energy[offset + needle.size()] - prefix_energy[offset]);
        if (energy <= silence) continue;
        // Dividing by size supplies the scaling the inverse FFT leaves out; the root of both
        // energies cancels loudness, so a quieter copy still scores near 1.
        const double correlation = a[offset].real() / static_cast<double>(size) / std::sqrt(energy * needle_energy);
        // The strict comparison keeps the earliest of equal matches, and an inverted copy, being
        // negative, never counts. Rounding may pass 1, hence the cap.
        if (correlation > best.correlation) best = {offset, std::min(correlation, 1.0)};
    }
    return best;
}

std::vector<std::int16_t> tone(double frequency, double seconds, int rate, int channels, double amplitude) {
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<std::int16_t> samples;
    samples.reserve(frames * channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Amplitude must stay within 1, or the rounded value no longer fits int16.
        const double value = amplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * frame / rate);
        samples.insert(samples.end(), channels, static_cast<std::int16_t>(std::lround(value)));
    }
    return samples;
}

std::vector<std::uint8_t> to_unsigned8(std::span<const std::int16_t> samples) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size());
    // The shift keeps the high byte, rounding down: -32768 becomes 0, -1 becomes 127 and 32767
    // becomes 255.
    for (std::int16_t sample : samples) bytes.push_back(static_cast<std::uint8_t>((sample >> 8) + 128));
    return bytes;
}

std::vector<std::uint8_t> wav_file(int rate, int channels, std::span<const std::int16_t> samples) {
    std::vector<std::uint8_t> data;
    data.reserve(samples.size() * 2);
    for (std::int16_t sample : samples) {
        // WAV stores the low byte first, whatever the host's byte order: -2 is 0xFFFE and is
        // written as FE, FF.
        const auto bits = static_cast<std::uint16_t>(sample);
        data.push_back(static_cast<std::uint8_t>(bits & 0xff));
        data.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    return wav_bytes(rate, channels, 16, data);
}

std::vector<std::uint8_t> wav_file(int rate, int channels, std::span<const std::uint8_t> samples) {
    return wav_bytes(rate, channels, 8, samples);
}

}  // namespace sound_check
