// The board's remote control on the user's session bus: the running board
// offers its clip buttons and its stop button there, so that a key the
// desktop binds to `sfxboard --play N` or `sfxboard --stop` reaches the board
// while another program has the focus. Both ends live here: the board's
// offer and the short-lived caller's request. No toolkit in this header.
//
// On the bus (the name is SFX_BUS_NAME, com.example.sfxboard by default):
// - object /com/example/sfxboard, interface com.example.sfxboard.Board;
// - Play(i button): plays that button's clip on the GUI thread, as a click
//   does, and answers once its voice has started. Refused, and nothing else
//   happens, with an error of com.example.sfxboard.Error whose message says
//   why: NoSuchButton for a number that is no clip button; Busy at once
//   while kBusVoices voices started over the bus are sounding; NoThread or
//   NoMemory when the board had neither to spare for the voice;
// - Stop(): runs the stop handler on the GUI thread;
// - Assign(i button, s file): gives the clip button the sound in that file
//   (an absolute name, UTF-8), as choosing it in the window does, and answers
//   once the board has its copy; Restore(i button): the button plays its
//   built-in clip again. Both refused with NoSuchButton, or with Refused and
//   the sentence that says why (not a sound, too long, the settings could
//   not be written);
// - Reload(): the board reads its settings again (after `sfxboard
//   --assign` or `--restore` changed them);
// - Buttons, a read-only property a(is): every clip button, number and
//   caption (its own sound's name where it has one), in number order, read
//   on the GUI thread.
//
// A flood of requests never drowns the window: what needs no GUI thread
// (the arguments, the button number, the count of sounding voices) is
// answered on the remote control's own thread, and at most kBusVoices plays
// and kMostWaiting other requests wait for the GUI thread at a time; one
// beyond is refused Busy at once. The window's own clicks have no such
// bound.
//
// One board per session holds the name; a board started while another holds
// it waits in the bus's queue and takes the name over when that one ends.
// Only the session bus, and only over a local socket: no system bus, no
// network, and no bus started on the caller's behalf.
#pragma once

#include "window_model/window_types.h"
#include "player/commands.h"

#include <functional>
#include <string>
#include <vector>

namespace gui {

// Voices started over the bus that may sound at once.
inline constexpr int kBusVoices = 256;
// Requests other than Play that may wait for the GUI thread at once.
inline constexpr int kMostWaiting = 64;

// What a request to play a clip button runs on the GUI thread: its clip,
// the voice holding `place` until it ends, and what came of it.
using RemotePlay = player::Outcome (*)(player::VoicePlace place);

// A clip button as the remote control offers it.
struct RemoteButton {
    int number = 0;             // N of 按钮N
    std::string caption;        // UTF-8
    RemotePlay play = nullptr;  // the button's clip, as a click plays it
};

enum class Offered {
    Now,     // this board holds the name: requests reach it
    Queued,  // another board holds it; this one takes it when that one ends
    NoBus,   // no session bus (never on Windows): nothing reaches this board
};

// What the board running in this session answered a request.
enum class Reply {
    Done,          // the board ran the handler: the clip sounds, or every clip stopped
    NoSuchButton,  // the board has no such clip button
    Refused,       // the board could not start the clip: busy, no thread, no memory
    Unreachable,   // no board answered: none runs, no session bus, no answer in time
};
struct Answer {
    Reply reply = Reply::Unreachable;
    std::string message;  // why, for the user, when not Done
};

// What Assign, Restore and Reload run on the GUI thread. The first two call
// `answer` on the GUI thread once done (at once or later); nullptr: the
// board offers none of the three.
struct OwnSoundRequests {
    void (*assign)(int button, std::string file, std::function<void(Answer)> answer) = nullptr;
    void (*restore)(int button, std::function<void(Answer)> answer) = nullptr;
    Handler reload = nullptr;
};

// Offers `buttons` and `stop` (and `own_sounds`) for as long as the runtime
// runs; after start() and before the message loop. Requests that come while
// a message box is open run inside the box's loop, as timer ticks do.
Offered offer_remote_control(std::vector<RemoteButton> buttons, Handler stop, OwnSoundRequests own_sounds = {});

// What the Buttons property gives for `number` from now on; on the GUI
// thread. No board offered: nothing happens.
void set_remote_caption(int number, const std::string& caption);

// The caller's side: a request to the board running in this session. Opens
// no window and needs no display; an application of the toolkit's core is
// made for the call if there is none.
Answer ask_board_to_play(int button);
Answer ask_board_to_stop();
Answer ask_board_to_reload();

}  // namespace gui
