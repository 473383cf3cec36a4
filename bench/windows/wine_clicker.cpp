// wine_clicker FILE: the Windows half of click_latency_bench --wine-clicker.
// It reads the WAV file FILE, writes one byte to standard output once the
// player is ready, and then plays the file's bytes through the player (the
// WINMM backend) for every byte it reads from standard input, as a click on
// the board would. It ends at the end of its input. The click is stamped on
// the Linux side as it writes the byte, so both ends of the figure are on
// one clock.
#include "player/commands.h"
#include "player/host.h"
#include "support/riff_builder.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wine_clicker FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> wav{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (wav.empty()) {
        std::fprintf(stderr, "wine_clicker: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto set = test::byte_set(wav);
    player::Host host;

    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    char byte = 'r';
    DWORD n = 0;
    WriteFile(output, &byte, 1, &n, nullptr);
    while (ReadFile(input, &byte, 1, &n, nullptr) && n == 1) player::play(player::ByteSet{set});
    host.shutdown_stop();
    return 0;
}
