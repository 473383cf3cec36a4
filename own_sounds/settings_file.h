// The one small file that says which button plays which sound of the
// user's: $XDG_CONFIG_HOME/sfxboard/own-sounds. A line a button, after a
// first line that names the format:
//
//   sfxboard own sounds 1
//   12<TAB>button-12-0123456789abcdef.wav<TAB>4.250<TAB>/home/me/Music/laugh.ogg
//
// the button's number, the copy's name in the data folder, the sound's
// length in seconds, and the original's name as the user gave it (its bytes;
// a control byte or % written as %XX), kept to show.
#pragma once

#include <map>
#include <string>

namespace own_sounds {

struct Assignment {
    std::string copy;  // file name in the data folder
    double seconds = 0;
    std::string original;  // the name the user chose, bytes
};
// By button number.
using Assignments = std::map<int, Assignment>;

std::string format_settings(const Assignments& assignments);

// The assignments `text` holds; false when it is not a settings file of
// this format (a line of any other form, a button that plays no clip, a copy
// name the board would not give), and then `assignments` is left empty.
bool parse_settings(const std::string& text, Assignments& assignments);

struct ReadSettings {
    Assignments assignments;
    // Empty, or one sentence for the user: the file could not be read and
    // has been set aside (renamed beside itself, never deleted).
    std::string trouble;
};

// Reads the settings at `path`: none when there is no file.
ReadSettings read_settings(const std::string& path);

// Writes them at `path` atomically: an empty text, else why not.
std::string write_settings(const std::string& path, const Assignments& assignments);

}  // namespace own_sounds
