// play_file FILE: plays a sound file through the clip player and the
// system's output (WINMM on Windows), and returns when it has played out.
// Exit code 0 when played, 1 when the player refused the file, 2 when it
// was still playing after 30 s, 3 for a wrong command line.
#include "player/commands.h"
#include "player/host.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: play_file FILE\n");
        return 3;
    }
    player::Host host;
    if (player::play(player::FileName{argv[1]}) != 1) {
        std::fprintf(stderr, "play_file: the player refused %s\n", argv[1]);
        return 1;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host.players_listed() > 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "play_file: %s still playing after 30 s\n", argv[1]);
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    host.shutdown_stop();
    return 0;
}
