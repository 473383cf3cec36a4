// The user's file names as the board shows them. A name on Linux is bytes,
// not always UTF-8: the board keeps the bytes to open the file by, and shows
// them as UTF-8 with each byte that is not UTF-8 as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace own_sounds {

// `name` as valid UTF-8.
std::string shown(std::string_view name);

// What a button with the sound `path` shows: the file's name without its
// folder and without its last extension ("Big laugh.ogg" → "Big laugh"), as
// valid UTF-8; the whole name where that would leave nothing.
std::string caption_of(std::string_view path);

// The file's name without its folder, as valid UTF-8.
std::string file_name_of(std::string_view path);

// Seconds as the tooltip gives a length: "4.2 s", "3:07".
std::string length_text(double seconds);

}  // namespace own_sounds
