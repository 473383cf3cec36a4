// What a button's own sound costs, beside a built-in clip:
// - the click: the play command's set-up on the GUI thread for a built-in
//   clip (its block in the bank, in place) and for an own sound (the
//   player reads the board's copy by its file name), of about the same
//   length, on the fake output, so only the set-up is timed;
// - choosing: a 3-minute sound made here with libsndfile (MP3 through its
//   LAME encoder, FLAC, Ogg Vorbis) decoded, brought to the bank's loudness
//   and kept, the decoding alone beside the whole, off the GUI thread as
//   the board does it;
// - the start: reading the settings with all 87 clip buttons assigned and
//   finding each copy, what the board does before its window.
// The host is set up as the program sets up its own. Figures in
// bench/README.md.
#include "audio/output.h"
#include "clips/clip_bank.h"
#include "clips/play_handlers.h"
#include "own_sounds/decoding.h"
#include "own_sounds/own_sounds.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/sound_files.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

player::Host* g_host = nullptr;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double median, lowest, highest;
};
Figures figures_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

void wait_until_no_player() {
    while (g_host->players_listed() > 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

// `clicks` clicks, each timed alone; the player stopped and its list empty
// before the next.
Figures clicks(int clicks, const std::function<void()>& click) {
    std::vector<double> times;
    for (int i = 0; i < clicks; ++i) {
        const auto start = Clock::now();
        click();
        times.push_back(ms_since(start));
        player::stop();
        wait_until_no_player();
    }
    return figures_of(times);
}

// The clip button whose clip is the longest of the bank.
int longest_clip_button() {
    for (const clips::ClipRow& row : clips::kClipTable)
        if (row.data_size == clips::kLongestDataSize)
            for (const clips::ClipButton& b : row.buttons)
                if (b.button != 0) return b.button;
    return 0;
}

void row(const char* what, const Figures& f, const char* unit = "ms") {
    std::printf("| %s | %.2f %s (%.2f-%.2f) |\n", what, f.median, unit, f.lowest, f.highest);
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const int kClicks = argc > 1 ? std::atoi(argv[1]) : 200;
    char dir[] = "/tmp/sfx-own-sounds-bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string home = dir;
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);

    audio::use_backend(audio::Backend::Fake);
    player::Host host({.unchanging_sounds = clips::bank(),
                       .unchanging_sounds_from_file = true,
                       .longest_samples = clips::kLongestDataSize});
    g_host = &host;

    std::printf("| figure | median (range) |\n|---|---|\n");
    // The click: the longest clip (3,760,000 bytes, 11025 Hz stereo) against
    // an own sound of about as many sample bytes (a 20 s 48 kHz stereo copy
    // holds 3,840,000), and a 5 s one.
    const int button = longest_clip_button();
    row("click, built-in clip, longest (3,760,000 bytes)", clicks(kClicks, clips::play_handler(button)));
    for (const double seconds : {5.0, 20.0}) {
        const std::string source = home + "/own" + std::to_string(int(seconds)) + ".flac";
        test::write_sound(source, test::kFlac, {.seconds = seconds, .lufs = -20});
        const own_sounds::Change change = own_sounds::assign(12, source);
        if (!change.ok) {
            std::fprintf(stderr, "%s\n", change.refusal.c_str());
            return 1;
        }
        const std::string copy = own_sounds::copy_path(change.assignments.at(12));
        const std::string what = "click, own sound, " + std::to_string(int(seconds)) + " s 48 kHz stereo (" +
                                 std::to_string(fs::file_size(copy) - 44) + " bytes), read by name";
        row(what.c_str(), clicks(kClicks, [&] { player::play(player::FileName{copy}); }));
    }

    // Choosing a 3-minute sound: decoding, then the whole (decode, loudness,
    // the copy written and flushed to the disk, the settings written).
    struct Source {
        const test::SoundFormat* format;
        bool peaky;
    };
    for (const Source& s : {Source{&test::kMp3, false}, Source{&test::kMp3, true}, Source{&test::kFlac, false},
                            Source{&test::kVorbis, false}}) {
        const test::SoundFormat* format = s.format;
        const std::string source = home + "/three-minutes" + format->extension;
        if (!test::write_sound(source, *format, {.seconds = 180, .lufs = -14, .rate = 44100, .peaky = s.peaky})) {
            std::printf("| 3-minute %s | libsndfile could not write it here |\n", format->name);
            continue;
        }
        std::vector<double> decoding, whole;
        for (int i = 0; i < 3; ++i) {
            auto start = Clock::now();
            const own_sounds::Decoding d = own_sounds::decode(source);
            decoding.push_back(ms_since(start));
            start = Clock::now();
            const own_sounds::Change c = own_sounds::assign(13, source);
            whole.push_back(ms_since(start));
            if (!d.ok || !c.ok) return 1;
        }
        const std::string what = std::string("3-minute ") + format->name + " (44.1 kHz stereo" +
                                 (s.peaky ? ", peaky: the limiter at work" : ": gain alone") + "): ";
        row((what + "decoding").c_str(), figures_of(decoding));
        row((what + "chosen: decoded, at the bank's loudness, kept").c_str(), figures_of(whole));
    }
    std::printf("| peak resident memory of this process after them | %ld MB |\n", peak_rss_kb() / 1024);

    // The start with every clip button assigned.
    const std::string one = home + "/one.ogg";
    test::write_sound(one, test::kVorbis, {.seconds = 1});
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber)
        if (!own_sounds::assign(b.button, one).ok) return 1;
    std::vector<double> starts;
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        const own_sounds::Loaded loaded = own_sounds::load();
        int present = 0;
        for (const auto& [n, a] : loaded.assignments) present += own_sounds::copy_present(a);
        starts.push_back(ms_since(start));
        if (present != clips::kClipButtonCount) return 1;
    }
    row("start: the settings of 87 assigned buttons read, every copy found", figures_of(starts));

    host.shutdown_stop();
    fs::remove_all(home);
    return 0;
}
