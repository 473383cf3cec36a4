// Reads a sound file the user chose, whole, through libsndfile (WAV of any
// PCM or float form, FLAC, Ogg Vorbis, Opus, MP3 and the rest it knows),
// mixed down to at most two channels. Anything else is refused with one
// sentence that names the file and says why.
#pragma once

#include <string>
#include <vector>

namespace own_sounds {

// The longest sound a button takes.
inline constexpr int kLongestSeconds = 10 * 60;

// A decoded sound at its own rate, full scale ±1: one channel (`right`
// empty) or two.
struct Decoded {
    int rate = 0;
    std::vector<double> left, right;

    bool mono() const { return right.empty(); }
    double seconds() const { return static_cast<double>(left.size()) / rate; }
};

struct Decoding {
    bool ok = false;
    Decoded sound;        // when ok
    std::string refusal;  // when not: one sentence, for the user
};

// Decodes the file `path` (the name's bytes as the system spells them).
Decoding decode(const std::string& path);

// The file's name as a refusal names it: the whole name as given, in quotes.
std::string quoted(const std::string& path);

}  // namespace own_sounds
