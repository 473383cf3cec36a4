// A started program that makes one clip lookup, as a click's handler makes
// it, and reports when it got there and how much of it is resident. Built
// twice: clip_bank_probe holds the bank, clip_bank_probe_without_bank is the
// same program without it. clip_bank_bench starts them.
//
//   clip_bank_probe lookup|play STARTED_NS
// prints "<ns from STARTED_NS to the lookup> <resident bytes>". "play" then
// reads every byte of clip 26 (3.6 MB), as the player's copy of a clip does.
#ifndef SFX_PROBE_WITHOUT_BANK
#include "clips/clip_bank.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

std::int64_t now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long resident_bytes() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s lookup|play STARTED_NS\n", argv[0]);
        return 2;
    }
    const bool play = std::strcmp(argv[1], "play") == 0;
    std::uint64_t checksum = 0;
#ifdef SFX_PROBE_WITHOUT_BANK
    const std::int64_t looked_up = now_ns();
    if (play) return 2;
#else
    const auto block = clips::clip(26);
    const std::int64_t looked_up = now_ns();
    if (play)
        for (std::uint8_t b : block) checksum += b;
#endif
    const long resident = resident_bytes();
    std::printf("%lld %ld %llu\n", static_cast<long long>(looked_up - std::atoll(argv[2])), resident,
                static_cast<unsigned long long>(checksum));
    return 0;
}
