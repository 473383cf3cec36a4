// The clip buttons' own sounds: what the board, its remote control and the
// command line do with them. The settings file (settings_file.h) is the one
// record; the copies (sound_copy.h) are the sounds.
//
// Every change reads the settings afresh and writes them back while it holds
// a lock (own-sounds.lock beside them, flock), so two boards, or a board and
// a command, changing buttons at once each keep their change. A change that
// cannot be written leaves the settings, and every button, as they were.
//
// Threads: no state here; a change may run on any thread, one that decodes
// rather not on the GUI thread.
#pragma once

#include "own_sounds/settings_file.h"

#include <string>

namespace own_sounds {

// Where they are: the settings file, and the folder of the copies.
std::string settings_path();
std::string copies_folder();

struct Loaded {
    Assignments assignments;
    // Empty, or one sentence for the user: the settings file could not be
    // read and has been set aside, so every button plays its built-in clip.
    std::string trouble;
};

// The settings as the board starts with them.
Loaded load();

struct Change {
    bool ok = false;
    std::string refusal;      // when not ok: one sentence
    Assignments assignments;  // when ok: every button's, now
};

// Gives 按钮<button> (a clip button) the sound in the file `source`.
Change assign(int button, const std::string& source);

// 按钮<button> plays its built-in clip again; its copy goes.
Change restore(int button);

// The copy of `a` in the copies folder, and whether it is there to play.
std::string copy_path(const Assignment& a);
bool copy_present(const Assignment& a);

}  // namespace own_sounds
