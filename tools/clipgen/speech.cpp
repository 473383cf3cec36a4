#include "tools/clipgen/speech.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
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
constexpr int kVoicePitch = 50;        // espeak-ng's default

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
Sound espeak_sound(const std::string& text, const char* words, int pitch) {
    Run run = run_espeak({"-v", kMandarinVoice, "-p", std::to_string(pitch), "--stdout", text});
    const std::string& bytes = run.out;
    if (run.status != 0 || bytes.size() <= 44 || bytes.compare(0, 4, "RIFF") != 0)
        throw std::runtime_error(std::string("speak: espeak-ng gave no sound for \"") + words + "\"");
    Sound out((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto lo = static_cast<unsigned char>(bytes[44 + 2 * i]);
        auto hi = static_cast<unsigned char>(bytes[45 + 2 * i]);
        out[i] = static_cast<std::int16_t>(lo | (hi << 8)) / 32768.0;
    }
    return out;
}

// One syllable as the voice reads it in its phrase: its phonemes around the
// tone digits, and whether a clause ends after it.
struct Reading {
    std::string onset_and_vowel, coda;  // "t'iE" and "n" of t'iE21n
    std::string tone;                   // Chao digits, "51"
    bool clause_end = false;
};

// espeak-ng's -x output, one line per clause, words between spaces and
// "_|"; each syllable is its phonemes, its tone digits, then perhaps a
// nasal coda: "t'iE21n_|", or two syllables in one word, "mo35mo33_|".
std::vector<Reading> readings_of(const std::string& phonemes) {
    std::vector<Reading> out;
    std::size_t i = 0;
    Reading current;
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < phonemes.size()) {
        const char c = phonemes[i];
        if (c == '\n') {
            if (!out.empty()) out.back().clause_end = true;
            ++i;
        } else if (c == ' ' || c == '_' || c == '|') {
            ++i;
        } else if (is_digit(c)) {
            while (i < phonemes.size() && is_digit(phonemes[i])) current.tone += phonemes[i++];
            // A coda runs to the word's end; anything else starts the next syllable.
            std::size_t j = i;
            while (j < phonemes.size() && (phonemes[j] == 'n' || phonemes[j] == 'N')) ++j;
            if (j == phonemes.size() || phonemes[j] == '_' || phonemes[j] == ' ' || phonemes[j] == '\n') {
                current.coda = phonemes.substr(i, j - i);
                i = j;
            }
            out.push_back(current);
            current = {};
        } else {
            current.onset_and_vowel += c;
            ++i;
        }
    }
    if (!out.empty()) out.back().clause_end = true;
    return out;
}

// The Han characters of UTF-8 text, each as its own UTF-8 string.
std::vector<std::string> han_characters(const char* text) {
    std::vector<std::string> out;
    const std::string t = text;
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (length == 3 && i + 3 <= t.size()) {
            const unsigned cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(t[i + 1]) & 0x3Fu) << 6 |
                                (static_cast<unsigned char>(t[i + 2]) & 0x3Fu);
            if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF)) out.push_back(t.substr(i, 3));
        }
        i += length;
    }
    return out;
}

bool falling(const std::string& tone) { return tone == "51"; }
bool full_tone(const std::string& tone) {
    return tone == "55" || tone == "35" || tone == "214" || tone == "21" || falling(tone);
}

// The sandhi the voice leaves out: 不 rises before a falling tone; 一 rises
// before a falling tone and falls before any other, unless it ends the
// clause. (Two third tones in a row the voice already turns into a rising
// one and a third.)
void apply_sandhi(std::vector<Reading>& readings, const std::vector<std::string>& han) {
    for (std::size_t k = 0; k + 1 < readings.size() && k < han.size(); ++k) {
        if (readings[k].clause_end) continue;
        const std::string& next = readings[k + 1].tone;
        if (han[k] == "不" && falling(next)) readings[k].tone = "35";
        if (han[k] == "一") readings[k].tone = falling(next) ? "35" : full_tone(next) ? "51" : readings[k].tone;
    }
}

// A tone's pitch over its syllable's voiced part (u from 0 to 1), in Chao
// levels. A neutral tone sits where the tone before it leaves the voice.
double chao_level(const std::string& tone, const std::string& before, double u) {
    struct Point {
        double u, level;
    };
    std::vector<Point> points;
    if (tone == "55")
        points = {{0, 4.6}, {1, 4.4}};
    else if (tone == "35")
        points = {{0, 3.0}, {0.25, 2.7}, {1, 5.0}};
    else if (tone == "214")
        points = {{0, 2.6}, {0.4, 1.0}, {1, 4.0}};
    else if (tone == "21")
        points = {{0, 2.4}, {1, 0.9}};
    else if (falling(tone))
        points = {{0, 5.1}, {0.1, 5.3}, {1, 0.8}};
    else {
        const double level = before == "55"   ? 2.2
                             : before == "35" ? 3.0
                             : before == "51" ? 1.6
                             : before.empty() ? 3.0
                                              : 3.8;
        points = {{0, level}, {1, level - 0.3}};
    }
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (u > points[k].u && k + 1 < points.size()) continue;
        const double w = std::clamp((u - points[k - 1].u) / (points[k].u - points[k - 1].u), 0.0, 1.0);
        return points[k - 1].level + (points[k].level - points[k - 1].level) * w;
    }
    return points.back().level;
}

// The voice's pitch every `hop` samples (0 where unvoiced), from the
// normalised autocorrelation over 60-500 Hz in a 30 ms frame. The voice's
// gliding vowels repeat only loosely within a frame, so the bar is low, and
// a short gap inside a voiced stretch is bridged.
std::vector<double> pitch_track(const Sound& sound, double rate, std::size_t hop) {
    const auto frame = static_cast<std::size_t>(0.03 * rate);
    const auto shortest = static_cast<std::size_t>(rate / 500), longest = static_cast<std::size_t>(rate / 60);
    Sound s = sound;
    s.resize(sound.size() + frame + longest + 2);
    double peak = 0;
    for (double x : s) peak = std::max(peak, std::fabs(x));
    std::vector<double> out;
    for (std::size_t at = 0; at < sound.size(); at += hop) {
        const std::size_t from = at > frame / 2 ? at - frame / 2 : 0;
        double energy = 0;
        for (std::size_t i = from; i < from + frame; ++i) energy += s[i] * s[i];
        std::vector<double> r(longest + 2, 0.0);
        double best = 0;
        for (std::size_t lag = shortest; lag <= longest + 1; ++lag) {
            double cross = 0, later = 0;
            for (std::size_t i = from; i < from + frame; ++i) {
                cross += s[i] * s[i + lag];
                later += s[i + lag] * s[i + lag];
            }
            r[lag] = cross / std::sqrt(energy * later + 1e-20);
            best = std::max(best, r[lag]);
        }
        // The shortest lag that repeats nearly as well: twice the period
        // repeats as well as the period itself.
        std::size_t best_lag = longest;
        for (std::size_t lag = shortest + 1; lag <= longest; ++lag) {
            if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
                best_lag = lag;
                break;
            }
        }
        const bool loud = energy / static_cast<double>(frame) > 1e-3 * peak * peak;
        out.push_back(best > 0.45 && loud ? rate / static_cast<double>(best_lag) : 0.0);
    }
    const auto bridge = static_cast<std::size_t>(0.04 * rate) / hop;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (out[k] > 0 || k == 0 || out[k - 1] <= 0) continue;
        std::size_t next = k;
        while (next < out.size() && out[next] <= 0) ++next;
        if (next == out.size() || next - k > bridge) continue;
        for (std::size_t j = k; j < next; ++j)
            out[j] = out[k - 1] +
                     (out[next] - out[k - 1]) * static_cast<double>(j - k + 1) / static_cast<double>(next - k + 1);
    }
    return out;
}

// The trimmed sound of one syllable said alone, on the tone given: the
// voice's own (squashed) contour of it, so the shift to the natural one is
// small.
Sound said_alone(const Reading& r, const std::string& tone, const char* words, int pitch) {
    Sound raw = espeak_sound("[[" + r.onset_and_vowel + tone + r.coda + "]]", words, pitch);
    double peak = 0;
    for (double x : raw) peak = std::max(peak, std::fabs(x));
    if (peak == 0) throw std::runtime_error("speak: espeak-ng gave silence");
    std::size_t first = 0, last = raw.size();
    while (first < raw.size() && std::fabs(raw[first]) < 0.01 * peak) ++first;
    while (last > first && std::fabs(raw[last - 1]) < 0.01 * peak) --last;
    return Sound(raw.begin() + static_cast<std::ptrdiff_t>(first), raw.begin() + static_cast<std::ptrdiff_t>(last));
}

// Pitch marks of a syllable: one per glottal period where it is voiced,
// every 5 ms where it is not; with each mark's period, 0 for unvoiced.
struct Marks {
    std::vector<std::size_t> at;
    std::vector<double> period;
};

Marks pitch_marks(const Sound& s, const std::vector<double>& track, std::size_t hop) {
    const double unvoiced_step = 0.005 * kEspeakRate;
    Marks marks;
    bool was_voiced = false;
    for (double at = 0; at < static_cast<double>(s.size());) {
        const double hz = track[std::min(static_cast<std::size_t>(at) / hop, track.size() - 1)];
        if (hz <= 0) {
            marks.at.push_back(static_cast<std::size_t>(at));
            marks.period.push_back(0);
            at += unvoiced_step;
            was_voiced = false;
            continue;
        }
        const double period = kEspeakRate / hz;
        const auto length = static_cast<std::size_t>(period);
        std::size_t peak = static_cast<std::size_t>(at);
        if (!was_voiced) {
            // Where the voice starts: its strongest peak in the first period.
            const std::size_t start = peak;
            for (std::size_t i = start; i < std::min(s.size(), start + length); ++i)
                if (s[i] > s[peak]) peak = i;
        } else {
            // Then each mark where the period before repeats best, near
            // where that period says it falls: every mark on the same point
            // of the glottal cycle.
            const std::size_t before = marks.at.back();
            double best = -1e300;
            const auto reach = static_cast<long>(0.15 * period);
            for (long shift = -reach; shift <= reach; ++shift) {
                const long candidate = static_cast<long>(at) + shift;
                if (candidate < 0 || static_cast<std::size_t>(candidate) + length > s.size()) continue;
                double match = 0;
                for (std::size_t i = 0; i < length && before + i < s.size(); ++i)
                    match += s[before + i] * s[static_cast<std::size_t>(candidate) + i];
                if (match > best) {
                    best = match;
                    peak = static_cast<std::size_t>(candidate);
                }
            }
        }
        marks.at.push_back(peak);
        marks.period.push_back(period);
        at = static_cast<double>(peak) + period;
        was_voiced = true;
    }
    return marks;
}

// A syllable stretched to `seconds` with its pitch following target_hz over
// its vowel (the voiced part within 20 dB of its loudest, where a listener
// hears the tone), by pitch-synchronous overlap-add: each output period is
// a two-period slice of the voice around its nearest pitch mark, so the
// vowel's formants stay where they are.
Sound toned(const Sound& alone, double seconds, const std::function<double(double u)>& target_hz) {
    constexpr std::size_t kHop = 64;
    const std::vector<double> said = pitch_track(alone, kEspeakRate, kHop);
    std::vector<double> power(said.size());
    for (std::size_t k = 0; k < said.size(); ++k) {
        for (std::size_t i = k * kHop; i < std::min(alone.size(), (k + 1) * kHop); ++i) power[k] += alone[i] * alone[i];
    }
    double loudest = 0;
    for (std::size_t k = 0; k < said.size(); ++k)
        if (said[k] > 0) loudest = std::max(loudest, power[k]);
    std::size_t first = said.size(), last = 0;
    for (std::size_t k = 0; k < said.size(); ++k)
        if (said[k] > 0 && power[k] > 0.01 * loudest) first = std::min(first, k), last = k;
    // The tone arrives a little before the vowel fades.
    const double span = 0.8 * std::max<double>(1, static_cast<double>(last) - static_cast<double>(first));
    const auto u_at = [&](std::size_t sample) {
        return std::clamp((static_cast<double>(sample / kHop) - static_cast<double>(first)) / span, 0.0, 1.0);
    };

    // The voice holds one register through a syllable: a frame read an
    // octave off is brought back to it.
    std::vector<double> voiced_hz;
    for (double hz : said)
        if (hz > 0) voiced_hz.push_back(hz);
    std::vector<double> periods = said;
    if (!voiced_hz.empty()) {
        std::nth_element(voiced_hz.begin(), voiced_hz.begin() + static_cast<std::ptrdiff_t>(voiced_hz.size() / 2),
                         voiced_hz.end());
        const double median = voiced_hz[voiced_hz.size() / 2];
        for (double& hz : periods) {
            if (hz > 1.6 * median) hz /= 2;
            if (hz > 0 && hz < 0.62 * median) hz *= 2;
        }
    }
    const Marks marks = pitch_marks(alone, periods, kHop);
    const double ratio = seconds * kEspeakRate / static_cast<double>(alone.size());
    const auto wanted = static_cast<std::size_t>(seconds * kEspeakRate);
    const double unvoiced_step = 0.005 * kEspeakRate;
    Sound out(wanted);
    std::size_t nearest = 0;
    for (double t = 0; t < static_cast<double>(wanted);) {
        const double source = t / ratio;
        while (nearest + 1 < marks.at.size() && std::fabs(static_cast<double>(marks.at[nearest + 1]) - source) <=
                                                    std::fabs(static_cast<double>(marks.at[nearest]) - source))
            ++nearest;
        const bool voiced = marks.period[nearest] > 0;
        // Breath and hiss are read where the time map falls, so no slice of
        // noise repeats into a buzz; a voiced slice is centred on its mark.
        const double centre = voiced ? static_cast<double>(marks.at[nearest]) : source;
        const double half = voiced ? marks.period[nearest] : unvoiced_step;
        const double step = voiced && first < said.size() ? kEspeakRate / target_hz(u_at(marks.at[nearest])) : half;
        // Slices a period apart overlap as much as the new period is short.
        const double gain = voiced ? step / half : 1.0;
        const auto width = static_cast<long>(half);
        for (long j = -width; j <= width; ++j) {
            const long from = std::lround(centre) + j, to = std::lround(t) + j;
            if (from < 0 || to < 0 || from >= static_cast<long>(alone.size()) || to >= static_cast<long>(wanted))
                continue;
            const double w = 0.5 + 0.5 * cosine(0.5 * static_cast<double>(j) / half);
            out[static_cast<std::size_t>(to)] += alone[static_cast<std::size_t>(from)] * w * gain;
        }
        t += step;
    }
    return faded(std::move(out), static_cast<int>(kEspeakRate), 0.004, 0.012);
}

}  // namespace

std::string phonemes(Phrase phrase) { return phonemes_of(text_of(phrase)); }

Spoken speak_syllables(Phrase phrase, int rate, Speaker speaker) {
    const PhraseText& text = text_of(phrase);
    // "(xx)" in the phonemes marks a switch to language xx: a Chinese phrase
    // read partly as English words is the wrong thing said on air.
    const std::string read = phonemes_of(text);
    if (read.find('(') != std::string::npos) {
        std::string one_line = read;
        std::replace(one_line.begin(), one_line.end(), '\n', ' ');
        throw std::runtime_error(std::string("speak: espeak-ng reads \"") + text.words +
                                 "\" partly in another language: " + one_line);
    }
    std::vector<Reading> readings = readings_of(read);
    apply_sandhi(readings, han_characters(text.words));

    constexpr double kMargin = 0.01, kPause = 0.22;
    Sound said(static_cast<std::size_t>(kMargin * kEspeakRate));
    std::vector<SpokenSyllable> syllables;
    double mid_hz = 0;
    std::string before;
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const Reading& r = readings[k];
        // The voice always speaks at its own middle pitch, where its
        // periods are read best; the speaker's pitch is set in the tones.
        const Sound alone = said_alone(r, r.tone, text.words, kVoicePitch);
        if (mid_hz == 0) {
            const Sound level = said_alone(r, "55", text.words, kVoicePitch);
            // The middle of the tones' range is the pitch the voice says its
            // level syllables on.
            std::vector<double> track = pitch_track(level, kEspeakRate, 64);
            std::erase(track, 0.0);
            if (track.empty()) throw std::runtime_error("speak: espeak-ng's voice has no pitch to follow");
            std::nth_element(track.begin(), track.begin() + static_cast<std::ptrdiff_t>(track.size() / 2), track.end());
            mid_hz = track[track.size() / 2] * expo((speaker.pitch - kVoicePitch) / 80.0 * 0.69314718055994530942);
        }
        const double seconds =
            speaker.syllable_seconds * (full_tone(r.tone) ? 1.0 : 0.65) * (r.clause_end ? 1.25 : 1.0);
        // The whole phrase drifts down a little, as a statement does.
        const double drift = -1.0 * static_cast<double>(k) / static_cast<double>(readings.size());
        const auto hz = [&](double u) {
            return mid_hz * expo(((chao_level(r.tone, before, u) - 3) * 2.5 + drift) / 12 * 0.69314718055994530942);
        };
        const Sound syllable = toned(alone, seconds, hz);
        const double start = static_cast<double>(said.size()) / kEspeakRate;
        said.insert(said.end(), syllable.begin(), syllable.end());
        syllables.push_back({start, static_cast<double>(said.size()) / kEspeakRate, r.tone});
        if (r.clause_end && k + 1 < readings.size())
            said.resize(said.size() + static_cast<std::size_t>(kPause * kEspeakRate));
        before = r.tone;
    }
    said.resize(said.size() + static_cast<std::size_t>(kMargin * kEspeakRate));
    double peak = 0;
    for (double x : said) peak = std::max(peak, std::fabs(x));
    if (peak == 0) throw std::runtime_error("speak: espeak-ng gave silence");
    return {scaled(resample(said, kEspeakRate, rate), 1 / peak), syllables};
}

Sound speak(Phrase phrase, int rate, Speaker speaker) { return speak_syllables(phrase, rate, speaker).sound; }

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
