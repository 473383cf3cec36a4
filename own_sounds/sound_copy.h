// The board's own copy of a sound the user chose: decoded once, brought to
// the bank's loudness (loudness/loudness.h) and kept as a 16-bit PCM WAV at
// the board's rate (48 kHz, so it plays with no resampling) in the data
// folder, under a name the board makes. The button plays the copy, so the
// original may move or go.
#pragma once

#include <string>

namespace own_sounds {

struct KeptCopy {
    bool ok = false;
    std::string name;     // the copy's file name in `folder`, when ok
    double seconds = 0;   // its length
    std::string refusal;  // when not ok: one sentence, for the user
};

// Makes the copy of `source` for 按钮<button> in `folder` (made if missing).
KeptCopy keep_copy(const std::string& source, int button, const std::string& folder);

// Whether `name` is one the board gives its copies ("button-12-<hex>.wav"):
// the settings are trusted with no other, so a damaged settings file can
// never make the board play, or delete, a file of the user's.
bool is_copy_name(const std::string& name);

}  // namespace own_sounds
