// Heard from the Linux side: a WAV file of noise, played by the Windows
// build's play_file.exe under Wine (the player and the WINMM backend), must
// come out of the test sink whole, sample for sample. A native program: the
// recorder needs libpulse, which the Windows build has not.
//
// $SFX_PLAY_FILE_EXE is the program; Wine's prefix and the server come from
// the environment (WINEPREFIX, PULSE_SERVER), as for any Wine run.
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;
namespace fs = std::filesystem;

constexpr int kRate = MonitorRecorder::kRate;
constexpr std::size_t kWindow = kRate / 100;  // 10 ms
constexpr double kSilence = 0.003;            // about -50 dBFS

// Wine sees the Linux file system as drive Z:.
std::string wine_path(const fs::path& path) {
    std::string name = "Z:" + path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

TEST(WinmmHeard, NoiseFilePlayedUnderWineComesOutWhole) {
    const char* program = std::getenv("SFX_PLAY_FILE_EXE");
    ASSERT_TRUE(program) << "SFX_PLAY_FILE_EXE names the Windows program that plays the file";

    // Noise in the sink's own format arrives sample for sample, so the
    // recording must hold a copy of it.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 5000);
    std::vector<std::int16_t> samples(kRate / 2 * 2);
    for (auto& s : samples) s = static_cast<std::int16_t>(std::clamp(noise(random), -30000.0, 30000.0));
    const fs::path dir = fs::temp_directory_path() / ("sfx-winmm-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "noise.wav";
    const auto wav = sound_check::wav_file(kRate, 2, samples);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));

    MonitorRecorder recorder;
    recorder.start();
    std::this_thread::sleep_for(100ms);  // the sink's render grid settles on the recorder's pieces
    const auto start = MonitorRecorder::Clock::now();
    const std::string command = std::string("wine '") + program + "' '" + wine_path(file) + "'";
    const int status = std::system(command.c_str());
    std::this_thread::sleep_for(300ms);
    const auto rec = recorder.frames_between(start, MonitorRecorder::Clock::now());
    recorder.stop();
    fs::remove_all(dir);
    ASSERT_EQ(status, 0) << command;

    const auto match = sound_check::find_pattern(Audio{rec}, Audio{samples});
    EXPECT_GT(match.correlation, 0.95) << "the noise is not in the recording of " << rec.size() / 2 << " frames";
    const auto end = sound_check::end_of_sound(Audio{rec}, kSilence, kWindow);
    ASSERT_TRUE(end) << "nothing was heard";
    EXPECT_NEAR(double(*end - match.offset), samples.size() / 2.0, kRate * 0.02) << "played once, whole";
}

}  // namespace
