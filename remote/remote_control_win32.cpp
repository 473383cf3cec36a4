// The remote control on Windows: there is no session bus, so a board offers
// nothing and a request reaches no board. The command line says so.
#include "remote/remote_control.h"

namespace gui {

namespace {

const Answer kNoBus{Reply::Unreachable, "Windows has no session bus: --play and --stop reach a board on Linux only"};

}  // namespace

Offered offer_remote_control(std::vector<RemoteButton>, Handler, OwnSoundRequests) { return Offered::NoBus; }

void set_remote_caption(int, const std::string&) {}

Answer ask_board_to_play(int) { return kNoBus; }

Answer ask_board_to_stop() { return kNoBus; }

Answer ask_board_to_reload() { return kNoBus; }

}  // namespace gui
