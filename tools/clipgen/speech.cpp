#include "tools/clipgen/speech.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace clipgen {

const std::array<PhraseText, 18> kPhrases = {{
    {Phrase::TiredSwear, "我累个擦", "我累个擦"},
    // 嬷嬷 is mómo here, the old nanny, not māma.
    {Phrase::RongMomo, "容嬷嬷", "容mo2mo5"},
    {Phrase::OvernightRiches, "一夜暴富", "一夜暴富"},
    {Phrase::Flirting, "正在泡妞，请勿打扰", "正在泡妞，请勿打扰"},
    {Phrase::SunflowerAcupoint, "葵花点穴手", "葵花点穴手"},
    {Phrase::KissMe, "亲一下", "亲一下"},
    {Phrase::DontDisturb, "别打扰我", "别打扰我"},
    {Phrase::DontDisturbCross, "别打扰我！", "别打扰我！"},
    {Phrase::Breakdown, "崩溃，崩溃", "崩溃，崩溃"},
    {Phrase::TakeCover, "快找掩护", "快找掩护"},
    {Phrase::FondOfYou, "稀罕你", "稀罕你"},
    {Phrase::LaughAtMyMadness, "别人笑我太疯癫，我笑他人看不穿", "别人笑我太疯癫，我笑他人看不穿"},
    {Phrase::DontShoot, "别开枪！", "别开枪！"},
    {Phrase::DontStepOnMe, "不要踩我", "不要踩我"},
    {Phrase::KeepMe, "求包养", "求包养"},
    {Phrase::AnswerThePhone, "喂，接电话", "喂，接电话"},
    {Phrase::CanCollector, "收易拉罐，收纸箱，收旧电器", "收易拉罐，收纸箱，收旧电器"},
    // The dictionary reads 地 as the particle de, not dì of 地震.
    {Phrase::EarthquakeDrill, "地震演练，请大家迅速撤离", "di4震演练，请大家迅速撤离"},
}};

namespace {

constexpr double kEspeakRate = 22050;  // what espeak-ng writes, always

const PhraseText& text_of(Phrase phrase) {
    for (const PhraseText& p : kPhrases)
        if (p.phrase == phrase) return p;
    throw std::logic_error("speak: a phrase without its text");
}

struct Run {
    int status;  // the exit status, or -1 when the program did not exit normally
    std::string out;
};

// Runs espeak-ng with `args` (no shell between, so the phrase is one argument
// whatever it holds) and collects what it writes to stdout. Its own messages
// are dropped: what went wrong is told by the caller, in the build's terms.
Run run_espeak(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = "espeak-ng";
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec, so that a phrase spoken on another thread at the same
    // time never inherits this pipe and holds it open.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("speak: no pipe for espeak-ng");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error(std::string("speak: cannot run espeak-ng (") + std::strerror(spawned) +
                                 "): install the espeak-ng package");
    }
    Run run{-1, {}};
    char chunk[8192];
    for (ssize_t got; (got = read(pipe_fds[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        run.out.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string phonemes_of(const PhraseText& text) {
    Run run = run_espeak({"-v", kMandarinVoice, "-q", "-x", text.reading});
    if (run.status != 0)
        throw std::runtime_error(std::string("speak: espeak-ng has no voice ") + kMandarinVoice +
                                 " (Mandarin, Latin read as pinyin), which the spoken clips need; "
                                 "espeak-ng-data 1.51 or later has it");
    return run.out;
}

// espeak-ng's WAV on stdout: a 44-byte header (its sizes left unfinished,
// since a pipe cannot seek back) and mono 16-bit samples up to the end.
Sound synthesise(const PhraseText& text, const Speaker& speaker) {
    // "(xx)" in the phonemes marks a switch to language xx: a Chinese phrase
    // read partly as English words is the wrong thing said on air.
    const std::string read = phonemes_of(text);
    if (read.find('(') != std::string::npos) {
        std::string one_line = read;
        std::replace(one_line.begin(), one_line.end(), '\n', ' ');
        throw std::runtime_error(std::string("speak: espeak-ng reads \"") + text.words +
                                 "\" partly in another language: " + one_line);
    }
    Run run = run_espeak({"-v", kMandarinVoice, "-s", std::to_string(speaker.words_per_minute), "-p",
                          std::to_string(speaker.pitch), "--stdout", text.reading});
    const std::string& bytes = run.out;
    if (run.status != 0 || bytes.size() <= 44 || bytes.compare(0, 4, "RIFF") != 0)
        throw std::runtime_error(std::string("speak: espeak-ng gave no sound for \"") + text.words + "\"");
    Sound out((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto lo = static_cast<unsigned char>(bytes[44 + 2 * i]);
        auto hi = static_cast<unsigned char>(bytes[45 + 2 * i]);
        out[i] = static_cast<std::int16_t>(lo | (hi << 8)) / 32768.0;
    }
    return out;
}

}  // namespace

std::string phonemes(Phrase phrase) { return phonemes_of(text_of(phrase)); }

Sound speak(Phrase phrase, int rate, Speaker speaker) {
    Sound raw = synthesise(text_of(phrase), speaker);
    double peak = 0;
    for (double s : raw) peak = std::max(peak, std::fabs(s));
    if (peak == 0) throw std::runtime_error("speak: espeak-ng gave silence");
    // Trim to the words, keeping 10 ms either side.
    std::size_t first = 0, last = raw.size();
    while (first < raw.size() && std::fabs(raw[first]) < 0.02 * peak) ++first;
    while (last > first && std::fabs(raw[last - 1]) < 0.02 * peak) --last;
    auto margin = static_cast<std::size_t>(0.01 * kEspeakRate);
    first = first > margin ? first - margin : 0;
    last = std::min(raw.size(), last + margin);
    Sound words(raw.begin() + static_cast<std::ptrdiff_t>(first), raw.begin() + static_cast<std::ptrdiff_t>(last));
    return scaled(resample(words, kEspeakRate, rate), 1 / peak);
}

Sound pitched(const Sound& sound, double factor) { return resample(sound, factor, 1.0); }

Sound megaphone(Sound sound, int rate) {
    sound = filtered(std::move(sound), Biquad::highpass(500, 0.8, rate));
    sound = filtered(std::move(sound), Biquad::lowpass(std::min(3200.0, 0.4 * rate), 0.8, rate));
    double peak = 0;
    for (double s : sound) peak = std::max(peak, std::fabs(s));
    for (double& s : sound) s = soft_clip(3 * s / peak);
    return sound;
}

Sound echoed(const Sound& sound, int rate, double delay, double feedback, int count) {
    auto step = static_cast<std::size_t>(delay * rate);
    Sound out(sound.size() + step * static_cast<std::size_t>(count));
    double gain = 1;
    for (int k = 0; k <= count; ++k, gain *= feedback)
        for (std::size_t i = 0; i < sound.size(); ++i) out[i + step * static_cast<std::size_t>(k)] += sound[i] * gain;
    return out;
}

}  // namespace clipgen
