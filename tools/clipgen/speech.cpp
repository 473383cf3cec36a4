#include "tools/clipgen/speech.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace clipgen {

namespace {

constexpr double kEspeakRate = 22050;  // what espeak-ng writes, always

// espeak-ng's WAV on stdout: a 44-byte header (its sizes left unfinished,
// since a pipe cannot seek back) and mono 16-bit samples up to the end.
Sound run_espeak(const char* text, const Speaker& speaker) {
    // The phrases are fixed strings of this program; a quote would break the
    // shell word, so refuse one rather than escape it.
    if (std::strchr(text, '\'') != nullptr) throw std::runtime_error("speak: a quote in the phrase");
    std::string command = "espeak-ng -v cmn -s " + std::to_string(speaker.words_per_minute) + " -p " +
                          std::to_string(speaker.pitch) + " --stdout '" + text + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("speak: cannot run espeak-ng");
    std::string bytes;
    char chunk[8192];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) bytes.append(chunk, got);
    int status = pclose(pipe.release());
    if (status != 0 || bytes.size() <= 44 || bytes.compare(0, 4, "RIFF") != 0)
        throw std::runtime_error("speak: espeak-ng gave no sound (is the espeak-ng package installed?)");
    Sound out((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto lo = static_cast<unsigned char>(bytes[44 + 2 * i]);
        auto hi = static_cast<unsigned char>(bytes[45 + 2 * i]);
        out[i] = static_cast<std::int16_t>(lo | (hi << 8)) / 32768.0;
    }
    return out;
}

}  // namespace

Sound speak(const char* text, int rate, Speaker speaker) {
    Sound raw = run_espeak(text, speaker);
    double peak = 0;
    for (double s : raw) peak = std::max(peak, std::fabs(s));
    if (peak == 0) throw std::runtime_error("speak: espeak-ng gave silence");
    // Trim to the words, keeping 10 ms either side.
    std::size_t first = 0, last = raw.size();
    while (first < raw.size() && std::fabs(raw[first]) < 0.02 * peak) ++first;
    while (last > first && std::fabs(raw[last - 1]) < 0.02 * peak) --last;
    auto margin = static_cast<std::size_t>(0.01 * kEspeakRate);
    first = first > margin ? first - margin : 0;
    last = std::min(raw.size(), last + margin);
    Sound words(raw.begin() + static_cast<std::ptrdiff_t>(first), raw.begin() + static_cast<std::ptrdiff_t>(last));
    return scaled(resample(words, kEspeakRate, rate), 1 / peak);
}

Sound pitched(const Sound& sound, double factor) { return resample(sound, factor, 1.0); }

Sound megaphone(Sound sound, int rate) {
    sound = filtered(std::move(sound), Biquad::highpass(500, 0.8, rate));
    sound = filtered(std::move(sound), Biquad::lowpass(std::min(3200.0, 0.4 * rate), 0.8, rate));
    double peak = 0;
    for (double s : sound) peak = std::max(peak, std::fabs(s));
    for (double& s : sound) s = soft_clip(3 * s / peak);
    return sound;
}

Sound echoed(const Sound& sound, int rate, double delay, double feedback, int count) {
    auto step = static_cast<std::size_t>(delay * rate);
    Sound out(sound.size() + step * static_cast<std::size_t>(count));
    double gain = 1;
    for (int k = 0; k <= count; ++k, gain *= feedback)
        for (std::size_t i = 0; i < sound.size(); ++i) out[i + step * static_cast<std::size_t>(k)] += sound[i] * gain;
    return out;
}

}  // namespace clipgen
