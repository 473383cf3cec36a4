/*
 * Turns a sound file into the WAV copy a button plays, and recognises the names such copies carry.
 * keep_copy decodes the source, converts it to the playing rate, masters it, makes the folder and
 * writes the file under a new random name; the first step that fails ends the work with a sentence
 * for the user. The order matters, since the loudness is settled on the samples at the rate they
 * are stored at. new_copy_name and is_copy_name describe one name format and must change together.
 */
#include "own_sounds/sound_copy.h"

#include "loudness/loudness.h"
#include "own_sounds/atomic_file.h"
#include "own_sounds/decoding.h"
#include "own_sounds/places.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <vector>

namespace own_sounds {

namespace {

constexpr std::size_t kHexDigits = 16;

// Each call draws a new name, so a second copy for the same button goes beside the first instead
// of over it. The two %08x give the sixteen digits is_copy_name asks for.
std::string new_copy_name(int button) {
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, "button-%d-%08x%08x.wav", button, random(), random());
    return name;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> wav_header(const Decoded& sound, std::uint32_t data_bytes) {
    const std::uint16_t channels = sound.mono() ? 1 : 2;
    std::vector<std::uint8_t> h;
    h.reserve(44);
    const auto tag = [&](const char* four) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(four[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
    put_le(h, 36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put_le(h, 16, 4);
    put_le(h, 1, 2);  // PCM
    put_le(h, channels, 2);
    put_le(h, static_cast<std::uint32_t>(sound.rate), 4);
    put_le(h, static_cast<std::uint32_t>(sound.rate) * channels * 2, 4);
    put_le(h, channels * 2u, 2);
    put_le(h, 16, 2);
    tag("data");
    put_le(h, data_bytes, 4);
    return h;
}

std::string write_wav(const Decoded& sound, const std::string& path) {
    const std::size_t channels = sound.mono() ? 1 : 2;
    const std::size_t frames = sound.left.size();
    AtomicFile file(path);
    const std::vector<std::uint8_t> header = wav_header(sound, static_cast<std::uint32_t>(frames * channels * 2));
    file.write(header.data(), header.size());
    std::vector<std::uint8_t> chunk;
    chunk.reserve(64 * 1024);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            const double x = c == 0 ? sound.left[i] : sound.right[i];
            // Samples past full scale are clipped, not wrapped. The cast keeps the two's
            // complement bits: -1.0 gives -32767, stored as 01 80.
            const auto v = static_cast<std::uint16_t>(std::clamp<long>(std::lround(x * 32767), -32767, 32767));
            chunk.push_back(static_cast<std::uint8_t>(v & 0xff));
            chunk.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        // A frame adds at most 4 bytes, so flushing here keeps the chunk within its reserve.
        if (chunk.size() >= 64 * 1024 - 4) {
            file.write(chunk.data(), chunk.size());
            chunk.clear();
        }
    }
    file.write(chunk.data(), chunk.size());
    return file.commit();
}

}  // namespace

bool is_copy_name(const std::string& name) {
    unsigned button = 0;
    char hex[kHexDigits + 1] = {};
    int end = 0;
    // sscanf returns 2 even when .wav does not match; %n is then not reached, and end stays 0 and
    // fails the size check below.
    if (std::sscanf(name.c_str(), "button-%2u-%16[0-9a-f].wav%n", &button, hex, &end) != 2) return false;
    // Rebuilding the name refuses spellings sscanf lets through, such as button-07 for button-7.
    return static_cast<std::size_t>(end) == name.size() && std::string(hex).size() == kHexDigits &&
           name == "button-" + std::to_string(button) + "-" + hex + ".wav";
}

KeptCopy keep_copy(const std::string& source, int button, const std::string& folder) {
    Decoding decoding = decode(source);
    if (!decoding.ok) return {false, {}, 0, decoding.refusal};
    Decoded& sound = decoding.sound;
    // Kept at the board's rate: measured there without a resampling each
    // round, and played there with none.
    try {
        loudness::Stereo heard =
            loudness::to_playing_rate({sound.rate, sound.left, sound.mono() ? sound.left : sound.right}, sound.mono());
        sound.left = std::move(heard.left);
        sound.right = std::move(heard.right);
        sound.rate = loudness::kPlayingRate;
    } catch (const std::exception& e) {
        return {false, {}, 0, quoted(source) + " could not be brought to the board's rate (" + e.what() + ")."};
    }
    // A mono sound is mastered as both channels alike, and written as one.
    std::vector<double> right = sound.mono() ? sound.left : std::vector<double>();
    loudness::Mastered mastered = loudness::Mastered::Unsettled;
    try {
        mastered = loudness::master({sound.rate, sound.left, sound.mono() ? right : sound.right}, sound.mono());
    } catch (const std::exception& e) {
        return {false, {}, 0, quoted(source) + " could not be brought to the board's loudness (" + e.what() + ")."};
    }
    if (mastered == loudness::Mastered::Silent) return {false, {}, 0, quoted(source) + " is silent."};
    if (mastered != loudness::Mastered::Done)
        return {false, {}, 0, quoted(source) + " could not be brought to the board's loudness."};
    // clear alone would keep the capacity; the spare channel's memory is no longer needed once
    // mastering is done.
    right.clear();
    right.shrink_to_fit();

    // Made this late so that a refused sound creates no folder here.
    if (const std::string why = make_folder(folder); !why.empty())
        return {false, {}, 0, "The board could not keep its copy of " + quoted(source) + ": " + why + "."};
    const std::string name = new_copy_name(button);
    if (const std::string why = write_wav(sound, folder + "/" + name); !why.empty())
        return {false,
                {},
                0,
                "The board could not keep its copy of " + quoted(source) + " in " + folder + ": " + why + "."};
    return {true, name, sound.seconds(), {}};
}

}  // namespace own_sounds
