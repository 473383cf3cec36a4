// Plays a tone into the test sink with paplay and checks the recorder heard
// it, whole and at the right moment: proof that the private server, its
// keeper and the recorder work before any test relies on them.
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace sound_check;
using namespace std::chrono_literals;

namespace {

std::filesystem::path write_temporary(const std::vector<std::uint8_t>& bytes) {
    const auto path =
        std::filesystem::temp_directory_path() / ("sfx_monitor_recorder_test_" + std::to_string(getpid()) + ".wav");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace

TEST(MonitorRecorder, HearsAToneThatPaplayPlays) {
    constexpr int kRate = MonitorRecorder::kRate;
    MonitorRecorder recorder;
    recorder.start();
    const auto wav = write_temporary(wav_file(kRate, 2, tone(1000, 0.5, kRate, 2, 0.5)));
    const char* sink = std::getenv("SFX_TEST_SINK");
    const std::string play = "paplay --device=" + std::string(sink ? sink : "test") + " " + wav.string();
    std::this_thread::sleep_for(100ms);
    const auto before = MonitorRecorder::Clock::now();
    const int status = std::system(play.c_str());
    const auto after = MonitorRecorder::Clock::now();
    // paplay returns once the server has played the end; it reaches the
    // recorder a sink latency later.
    std::this_thread::sleep_for(100ms);
    recorder.stop();
    std::filesystem::remove(wav);
    ASSERT_EQ(status, 0) << play;

    const auto heard = recorder.frames_between(before, after + 50ms);
    const Audio audio{heard, 2};
    const auto first = onset(audio, 0.05, kRate / 100);
    const auto end = end_of_sound(audio, 0.05, kRate / 100);
    ASSERT_TRUE(first && end) << "nothing heard in " << audio.frames() << " frames";
    EXPECT_NEAR(static_cast<double>(*end - *first) / kRate, 0.5, 0.05);
    // 100 ms from 100 ms in: the tone at its level, nothing a half-octave off.
    EXPECT_NEAR(tone_amplitude(audio, kRate, 1000, *first + kRate / 10, kRate / 10), 0.5, 0.05);
    EXPECT_LT(tone_amplitude(audio, kRate, 1414, *first + kRate / 10, kRate / 10), 0.02);

    // Mapping frames to times and back agrees to the millisecond.
    const std::size_t first_in_recording = recorder.frame_at(before) + *first;
    const auto heard_at = recorder.time_at(first_in_recording);
    EXPECT_GE(heard_at, before);
    EXPECT_LE(heard_at, after);
    EXPECT_NEAR(static_cast<double>(recorder.frame_at(heard_at)), static_cast<double>(first_in_recording),
                kRate / 1000);
}
