// Sound files for the tests of the buttons' own sounds, made while the test
// runs with libsndfile (the library the board reads them with): a tone with
// a little noise at a chosen loudness, in any format libsndfile writes. No
// file comes from anywhere else.
#pragma once

#include "loudness/loudness.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace test {

struct SoundFormat {
    const char* name;  // for messages
    const char* extension;
    int format;  // SF_FORMAT_*
};
inline const SoundFormat kWavFloat{"WAV float", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT};
inline const SoundFormat kWav16{"WAV 16-bit", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16};
inline const SoundFormat kFlac{"FLAC", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16};
inline const SoundFormat kVorbis{"Ogg Vorbis", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS};
inline const SoundFormat kOpus{"Opus", ".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS};
inline const SoundFormat kMp3{"MP3", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III};

struct SoundShape {
    double seconds = 3;
    double lufs = -20;  // integrated loudness, as the board measures it
    int rate = 48000;
    int channels = 2;
    // A sharp click every half second, its peak standing far above the
    // loudness, as a shot's does: the board's limiter has work to do.
    bool peaky = false;
};

// The samples of `shape`, at its loudness, interleaved.
inline std::vector<float> sound_samples(const SoundShape& shape) {
    const std::size_t frames = static_cast<std::size_t>(shape.seconds * shape.rate);
    std::vector<double> left(frames), right(frames);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.02);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / shape.rate;
        const double tone = 0.3 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 1250 * t);
        left[i] = tone + noise(random);
        right[i] = 0.8 * tone + noise(random);
        if (shape.peaky && i % static_cast<std::size_t>(shape.rate / 2) < 24) left[i] = right[i] = 2.5;
    }
    if (shape.channels == 1) right = left;
    const loudness::Level level = loudness::measure({shape.rate, left, right}, shape.channels == 1);
    const double gain = std::pow(10.0, (shape.lufs - level.integrated) / 20);
    std::vector<float> out;
    out.reserve(frames * static_cast<std::size_t>(shape.channels));
    for (std::size_t i = 0; i < frames; ++i) {
        out.push_back(static_cast<float>(left[i] * gain));
        if (shape.channels > 1) out.push_back(static_cast<float>(right[i] * gain));
        for (int c = 2; c < shape.channels; ++c) out.push_back(static_cast<float>(right[i] * gain));
    }
    return out;
}

// Writes `shape` as `format` to `path`; false when libsndfile could not.
inline bool write_sound(const std::string& path, const SoundFormat& format, const SoundShape& shape) {
    SF_INFO info{};
    info.samplerate = shape.rate;
    info.channels = shape.channels;
    info.format = format.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // Float samples beyond full scale stay as they are in a float WAV; the
    // others are clipped by their format, as a real file would be.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const std::vector<float> samples = sound_samples(shape);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / shape.channels;
    // In pieces: libvorbis's encoder falls over when handed minutes at once.
    bool ok = true;
    for (sf_count_t at = 0; ok && at < frames; at += 4096) {
        const sf_count_t n = std::min<sf_count_t>(4096, frames - at);
        ok = sf_writef_float(file, samples.data() + at * shape.channels, n) == n;
    }
    return sf_close(file) == 0 && ok;
}

// A sound file's loudness and true peak as the board measures them.
struct Heard {
    bool ok = false;
    int rate = 0, channels = 0;
    double seconds = 0;
    loudness::Level level{};
};
inline Heard heard_in(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<double> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    std::vector<double> left, right;
    for (sf_count_t i = 0; i < got; ++i) {
        left.push_back(samples[static_cast<std::size_t>(i * info.channels)]);
        right.push_back(samples[static_cast<std::size_t>(i * info.channels + (info.channels > 1 ? 1 : 0))]);
    }
    Heard out{true, info.samplerate, info.channels, static_cast<double>(got) / info.samplerate, {}};
    if (!left.empty()) out.level = loudness::measure({info.samplerate, left, right}, info.channels == 1);
    return out;
}

}  // namespace test
