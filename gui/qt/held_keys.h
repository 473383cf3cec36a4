// The keys that press a button (Return, Enter and Space) press it once
// however long they are held and however late the program gets to their
// events, in every window of the program: the main window and its message
// boxes.
//
// - On X the server is asked for detectable auto-repeat (XKB): a held key
//   then comes as presses with no release between them, and one release
//   when it is let go. Without it the server sends a release and a press for
//   every repeat, and Qt guesses which are repeats from whether the next
//   press is queued yet, a guess that fails on a busy machine.
// - The application keeps each such key's own state: down from the first
//   press any window gets to its release. The presses between are repeats
//   and reach no window, so a key held from one window into another (the one
//   that closed the welcome box) presses nothing there.
// - A key let go while another program had the focus sends this program no
//   release: when the focus comes back, the keys the X server no longer has
//   down are forgotten.
#pragma once

namespace gui::qt {

// For the application's whole run; once the QApplication exists.
void press_held_keys_once();

}  // namespace gui::qt
