// The board's remote control on the user's session bus: the running board
// offers its clip buttons and its stop button there, so that a key the
// desktop binds to `sfxboard --play N` or `sfxboard --stop` reaches the board
// while another program has the focus. Both ends live here: the board's
// offer and the short-lived caller's request. No toolkit in this header.
//
// On the bus (the name is SFX_BUS_NAME, com.example.sfxboard by default):
// - object /com/example/sfxboard, interface com.example.sfxboard.Board;
// - Play(i button): runs that button's click handler on the GUI thread, as a
//   click does, and answers once it has run. A number that is no clip
//   button is refused with com.example.sfxboard.Error.NoSuchButton, whose
//   message names it, and nothing else happens;
// - Stop(): runs the stop handler the same way;
// - Buttons, a read-only property a(is): every clip button, number and
//   caption, in number order.
//
// One board per session holds the name; a board started while another holds
// it waits in the bus's queue and takes the name over when that one ends.
// Only the session bus, and only over a local socket: no system bus, no
// network, and no bus started on the caller's behalf.
#pragma once

#include "gui/window_description.h"

#include <string>
#include <vector>

namespace gui {

// A clip button as the remote control offers it.
struct RemoteButton {
    int number = 0;           // N of 按钮N
    std::string caption;      // UTF-8
    Handler click = nullptr;  // what a click on the button runs
};

enum class Offered {
    Now,     // this board holds the name: requests reach it
    Queued,  // another board holds it; this one takes it when that one ends
    NoBus,   // no session bus (never on Windows): nothing reaches this board
};

// Offers `buttons` and `stop` for as long as the runtime runs; after start()
// and before the message loop. Requests that come while a message box is
// open run inside the box's loop, as timer ticks do.
Offered offer_remote_control(std::vector<RemoteButton> buttons, Handler stop);

// What the board running in this session answered a request.
enum class Reply {
    Done,         // the board ran the handler
    Refused,      // the board refused the request: no such clip button
    Unreachable,  // no board answered: none runs, no session bus, no answer in time
};
struct Answer {
    Reply reply = Reply::Unreachable;
    std::string message;  // why, for the user, when not Done
};

// The caller's side: a request to the board running in this session. Opens
// no window and needs no display; an application of the toolkit's core is
// made for the call if there is none.
Answer ask_board_to_play(int button);
Answer ask_board_to_stop();

}  // namespace gui
