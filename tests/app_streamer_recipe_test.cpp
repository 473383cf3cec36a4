// README's recipe for playing the board into a voice chat, run as a user
// runs it, on a server of the test's own: the command lines of the code
// blocks under README's "voice chat" markers, read from README.md as the
// test starts (so README and test cannot drift apart), with build/sfxboard on
// its own Xvfb standing for `sfxboard`. The chat records the virtual sink's
// monitor; the user hears the default sink, "test".
//
// A desktop's PulseAudio loads module-stream-restore (its default.pa), and
// the test's bare server is given it; WirePlumber's restore-stream is on in
// the private PipeWire as on a desktop.
#include "support/board_on_own_server.h"
#include "support/eventually.h"
#include "support/sink_inputs.h"
#include "support/stored_clip.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;

// The sink_name README's recipe gives the virtual microphone.
const std::string kMicrophone = "soundboard";
// How long the board's short clip (BoardOnOwnServer::kShortClip, clip 25)
// sounds as stored.
const double kShortClipSeconds = test::sounding_seconds(test::stored(25).audio(), test::stored(25).rate);

// The lines of README's code block under "<!-- voice chat: NAME -->".
std::vector<std::string> recipe(const std::string& name) {
    std::ifstream file(SFX_README);
    const std::string readme{std::istreambuf_iterator<char>(file), {}};
    const std::string marker = "<!-- voice chat: " + name + " -->\n```\n";
    const std::size_t from = readme.find(marker);
    if (from == std::string::npos) return {};
    const std::size_t begin = from + marker.size();
    std::istringstream block(readme.substr(begin, readme.find("```\n", begin) - begin));
    std::vector<std::string> lines;
    for (std::string line; std::getline(block, line);) lines.push_back(line);
    return lines;
}

// README's `NAME=VALUE... sfxboard` as a command that execs build/sfxboard
// with those variables; empty when the line starts something else.
std::vector<std::string> board_command(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> command{"env"};
    for (std::string word; words >> word;) command.push_back(word);
    if (command.back() != "sfxboard") return {};
    command.back() = SFX_BOARD_PROGRAM;
    return command;
}

// A tone other programs might play, as a WAV file of the test's own.
class ToneFile {
public:
    ToneFile()
        : path_(std::filesystem::temp_directory_path() / ("sfx_recipe_tone_" + std::to_string(getpid()) + ".wav")) {
        constexpr int kRate = MonitorRecorder::kRate;
        const auto bytes = sound_check::wav_file(kRate, 2, sound_check::tone(1000, 0.5, kRate, 2, 0.5));
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ToneFile() { std::filesystem::remove(path_); }
    ToneFile(const ToneFile&) = delete;
    ToneFile& operator=(const ToneFile&) = delete;
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

class StreamerRecipe : public test::BoardOnOwnServer {
protected:
    // How loud a sound came out where the chat records and where the user listens.
    struct Heard {
        double microphone = 0;  // the loudest 20 ms
        double speakers = 0;
        double microphone_seconds = 0;  // from the first sound to the last
    };

    void SetUp() override {
        test::own_server("start");
        setenv("PULSE_SERVER", test::kOwnServer.c_str(), 1);
        const char* server = std::getenv("SFX_SERVER");
        if (server && std::string(server) == "pulseaudio") {
            ASSERT_EQ(std::system("pactl load-module module-stream-restore >/dev/null"), 0);
        }
        // A desktop's own output is its chosen default; two null sinks of
        // equal priority would otherwise leave the choice to the server.
        ASSERT_EQ(std::system("pactl set-default-sink test"), 0);
        const std::vector<std::string> lines = recipe("the microphone");
        ASSERT_FALSE(lines.empty()) << "README has no voice chat recipe for the microphone";
        for (const std::string& line : lines) ASSERT_EQ(std::system((line + " >/dev/null").c_str()), 0) << line;
        // The chat listens before the board plays. A first recording of a
        // sink just made, and the loopback from it, settle first: the idle
        // sink starts at its longest latency.
        heard_while([] {});
    }

    Heard heard_while(const std::function<void()>& play) {
        MonitorRecorder microphone(kMicrophone + ".monitor"), speakers;
        microphone.start();
        speakers.start();
        const auto started = Clock::now();
        play();
        // The short clip, and the loopback's latency on top.
        std::this_thread::sleep_for(1500ms);
        const auto now = Clock::now();
        const Heard heard{test::loudest(microphone, started, now), test::loudest(speakers, started, now),
                          test::sounding_seconds(sound_check::Audio{microphone.frames_between(started, now)},
                                                 MonitorRecorder::kRate)};
        microphone.stop();
        speakers.stop();
        return heard;
    }
    Heard click() {
        return heard_while([&] { quick_click(main_, kShortClip); });
    }

    // The sink the board's one stream plays to: `sink` as soon as it is
    // there (a server may move a stream just after it appears), else where
    // it is after 3 s.
    std::string board_sink(const std::string& sink) const {
        std::string now;
        for (int i = 0; i < 30; ++i) {
            const auto board = test::sink_input_of(SFX_APP_ID);
            now = board ? board->sink : "(not one stream with application.id " SFX_APP_ID ")";
            if (now == sink) break;
            std::this_thread::sleep_for(100ms);
        }
        return now;
    }
};

TEST_F(StreamerRecipe, MovedOnceTheBoardPlaysToTheMicrophoneFromThenOn) {
    EXPECT_NE(test::pactl("list sources").find("Description: Monitor of Soundboard"), std::string::npos)
        << "the chat lists no \"Monitor of Soundboard\"";
    start_board();
    // The board is in the mixer from its start, silent, so it can be moved
    // before its first sound.
    EXPECT_TRUE(test::eventually([] { return test::sink_input_of(SFX_APP_ID).has_value(); }, 3s))
        << "the board is not in the mixer before its first sound";
    const std::vector<std::string> move = recipe("move the board");
    ASSERT_FALSE(move.empty()) << "README has no voice chat recipe for the move";
    for (const std::string& line : move) EXPECT_EQ(std::system(line.c_str()), 0) << line;
    EXPECT_EQ(board_sink(kMicrophone), kMicrophone);

    const Heard moved = click();
    EXPECT_NEAR(moved.microphone_seconds, kShortClipSeconds, 0.03) << "the chat does not hear the whole click";
    EXPECT_GT(moved.speakers, kHeard) << "the loopback does not let the user hear the click";

    const ToneFile tone;
    const std::string event_sound = "paplay --property=media.role=event " + tone.path();
    const Heard other = heard_while([&] { EXPECT_EQ(std::system(event_sound.c_str()), 0) << event_sound; });
    EXPECT_GT(other.speakers, kHeard) << "another program's event sound is not on the default sink";
    EXPECT_LT(other.microphone, kSilence) << "another program's event sound reaches the chat";

    ends_on_escape();
    start_board();
    const Heard restarted = click();
    EXPECT_NEAR(restarted.microphone_seconds, kShortClipSeconds, 0.03)
        << "after a restart the chat does not hear the whole first click";
    EXPECT_EQ(board_sink(kMicrophone), kMicrophone) << "the move is not remembered";
    std::printf("the click on the microphone: %.3f s moved, %.3f s after a restart, %.3f s stored\n",
                moved.microphone_seconds, restarted.microphone_seconds, kShortClipSeconds);
    ends_on_escape();
}

TEST_F(StreamerRecipe, PulseSinkPlaysOneRunToTheMicrophone) {
    const std::vector<std::string> one_run = recipe("one run");
    ASSERT_EQ(one_run.size(), 1u) << "README's one-run recipe is not one line";
    const std::vector<std::string> command = board_command(one_run.front());
    ASSERT_FALSE(command.empty()) << one_run.front() << " does not start sfxboard";
    start_board(command);
    EXPECT_GT(click().microphone, kHeard) << "the chat does not hear the click in the run with " << one_run.front();
    ends_on_escape();

    start_board();
    const Heard heard = click();
    EXPECT_GT(heard.speakers, kHeard) << "the next plain run is not heard";
    EXPECT_LT(heard.microphone, kSilence) << "the next plain run still plays to the chat";
    ends_on_escape();
}

}  // namespace
