// Where the board keeps what the user chose: its settings under the XDG
// config home, its copies of the user's sounds under the XDG data home,
// each in a folder `sfxboard/` of its own. Nothing else is written.
#pragma once

#include <string>

namespace own_sounds {

// $XDG_CONFIG_HOME/sfxboard, or ~/.config/sfxboard; $XDG_DATA_HOME/sfxboard,
// or ~/.local/share/sfxboard. A variable that is unset, empty or not an
// absolute path counts as unset, as the XDG base directories say. Empty when
// there is no home either.
std::string config_folder();
std::string data_folder();

// Makes `folder` and the folders above it that are missing (mode 0700, as
// XDG asks); an empty text on success, else why not, for the user.
std::string make_folder(const std::string& folder);

}  // namespace own_sounds
