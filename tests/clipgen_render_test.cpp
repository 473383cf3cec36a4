// The sound of every clip as the program holds it (the bank the build
// rendered and embedded), judged by the numbers a listener would agree with:
// EBU R128 loudness and true peak (libebur128, every clip as played: a mono
// clip on both channels, brought to the stream's rate by the engine's own
// resampler), a tail that has died by the clip's end, the
// balance of the two sides, voicing where a voice calls, a laugh's rhythm, a
// shot's crack and body; and every phrase read as Mandarin, syllable by
// syllable, each syllable's pitch moving as its tone says. Then the
// generator itself: one recipe per row, the same bytes every time.
#include "audio/resampler.h"
#include "clips/clip_bank.h"
#include "clips/clip_table.h"
#include "tools/clipgen/clip_recipes.h"
#include "loudness/loudness.h"
#include "tools/clipgen/render.h"
#include "tools/clipgen/speech.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace clips {
// Names a failing case by its clip, not by the row's bytes.
void PrintTo(const ClipRow& row, std::ostream* out) {
    *out << "clip " << row.clip << " (" << row.buttons[0].caption << ")";
}
}  // namespace clips

namespace {

// One clip as it is heard: both channels (a mono clip's twice), ±1 full scale.
struct Heard {
    int rate = 0;
    int channels = 0;  // as stored
    std::vector<double> left, right;
    std::size_t frames() const { return left.size(); }
    double seconds() const { return static_cast<double>(frames()) / rate; }
};

const Heard& heard(int clip) {
    static std::map<int, Heard> cache;
    if (auto found = cache.find(clip); found != cache.end()) return found->second;
    const clips::ClipRow& row = clips::kClipTable[static_cast<std::size_t>(clip - 1)];
    const auto samples = clips::clip(clip).subspan(8 + 44);
    Heard h{static_cast<int>(row.samples_per_sec), row.channels, {}, {}};
    const std::size_t bytes = row.bits_per_sample / 8;
    for (std::size_t at = 0; at < samples.size(); at += bytes * row.channels) {
        double value[2];
        for (std::size_t ch = 0; ch < row.channels; ++ch) {
            const std::size_t i = at + ch * bytes;
            value[ch] = bytes == 1 ? (samples[i] - 128) / 128.0
                                   : static_cast<std::int16_t>(samples[i] | samples[i + 1] << 8) / 32768.0;
        }
        h.left.push_back(value[0]);
        h.right.push_back(value[row.channels - 1]);
    }
    return cache.emplace(clip, std::move(h)).first->second;
}

double db(double power) { return 10 * std::log10(std::max(power, 1e-20)); }

// Mean square of both channels over frames [from, to).
double power(const Heard& h, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += h.left[i] * h.left[i] + h.right[i] * h.right[i];
    return sum / (2.0 * static_cast<double>(std::max<std::size_t>(1, to - from)));
}

// The mean square of the loudest `seconds` of the clip (10 ms steps).
double loudest(const Heard& h, double seconds) {
    const auto window = std::min(h.frames(), static_cast<std::size_t>(seconds * h.rate));
    const auto step = static_cast<std::size_t>(0.01 * h.rate);
    double most = 0;
    for (std::size_t at = 0; at + window <= h.frames(); at += step) most = std::max(most, power(h, at, at + window));
    return most;
}

struct R128 {
    double integrated, true_peak;
};

// The clip as the engine feeds the stream: interleaved stereo at the
// stream's rate, through the resampler the engine converts every other rate
// with, its filter's tail flushed with silence.
std::vector<float> as_streamed(const Heard& h) {
    std::vector<float> in;
    for (std::size_t i = 0; i < h.frames(); ++i) {
        in.push_back(static_cast<float>(h.left[i]));
        in.push_back(static_cast<float>(h.right[i]));
    }
    if (h.rate == loudness::kPlayingRate) return in;
    in.resize(in.size() + 2 * 1024);
    auto resampler = audio::Resampler::make(static_cast<std::uint32_t>(h.rate), loudness::kPlayingRate);
    std::vector<float> out((in.size() / 2 * loudness::kPlayingRate / static_cast<std::size_t>(h.rate) + 64) * 2);
    std::size_t in_frames = in.size() / 2, out_frames = out.size() / 2;
    resampler->process(in.data(), in_frames, out.data(), out_frames);
    EXPECT_EQ(in_frames, in.size() / 2) << "the resampler took the whole clip";
    out.resize(out_frames * 2);
    return out;
}

R128 r128(const Heard& h) {
    ebur128_state* st = ebur128_init(2, loudness::kPlayingRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    const std::vector<float> frames = as_streamed(h);
    ebur128_add_frames_float(st, frames.data(), frames.size() / 2);
    R128 out{};
    double left = 0, right = 0;
    ebur128_loudness_global(st, &out.integrated);
    ebur128_true_peak(st, 0, &left);
    ebur128_true_peak(st, 1, &right);
    ebur128_destroy(&st);
    out.true_peak = 20 * std::log10(std::max({left, right, 1e-10}));
    return out;
}

class EveryClip : public testing::TestWithParam<clips::ClipRow> {};

TEST_P(EveryClip, SitsAtTheBanksLoudnessUnderTheTruePeakCeilingAsStreamed) {
    const R128 level = r128(heard(GetParam().clip));
    EXPECT_NEAR(level.integrated, loudness::kTargetLoudness, 1.0) << "LUFS";
    EXPECT_LE(level.true_peak, loudness::kTruePeakCeiling) << "dBTP";
}

TEST_P(EveryClip, HasDiedAwayByItsEnd) {
    // The last 100 ms at least 20 dB under the loudest 400 ms: a tail that is
    // still ringing there is cut off by the clip's end.
    const Heard& h = heard(GetParam().clip);
    const auto last = static_cast<std::size_t>(0.1 * h.rate);
    EXPECT_LE(db(power(h, h.frames() - last, h.frames())) - db(loudest(h, 0.4)), -20.0) << "dB";
}

TEST_P(EveryClip, KeepsBothSidesLevel) {
    const Heard& h = heard(GetParam().clip);
    double left = 0, right = 0;
    for (std::size_t i = 0; i < h.frames(); ++i) {
        left += h.left[i] * h.left[i];
        right += h.right[i] * h.right[i];
    }
    EXPECT_NEAR(db(left) - db(right), 0.0, 3.0) << "dB, left against right";
}

TEST_P(EveryClip, StartsAndEndsWithoutAClickAndHasNoDeadGap) {
    const Heard& h = heard(GetParam().clip);
    const auto edge = static_cast<std::size_t>(0.002 * h.rate);
    EXPECT_LT(std::fabs(h.left.front()) + std::fabs(h.right.front()), 0.01);
    EXPECT_LT(std::fabs(h.left.back()) + std::fabs(h.right.back()), 0.01);
    EXPECT_LT(db(power(h, 0, edge)), -30.0);
    EXPECT_LT(db(power(h, h.frames() - edge, h.frames())), -30.0);
    // No near-silent second between the first 100 ms and the clip's last
    // audible second: the sound goes on until it dies away.
    const auto second = static_cast<std::size_t>(h.rate);
    std::vector<double> levels;
    for (std::size_t at = second / 10; at + second <= h.frames(); at += second / 2)
        levels.push_back(db(power(h, at, at + second)));
    const auto last_audible = std::find_if(levels.rbegin(), levels.rend(), [](double l) { return l > -45; });
    for (auto it = levels.begin(); it != last_audible.base(); ++it)
        EXPECT_GT(*it, -45.0) << "the second from " << 0.1 + 0.5 * static_cast<double>(it - levels.begin()) << " s";
}

INSTANTIATE_TEST_SUITE_P(Bank, EveryClip, testing::ValuesIn(clips::kClipTable),
                         [](const testing::TestParamInfo<clips::ClipRow>& info) {
                             return "clip" + std::to_string(info.param.clip);
                         });

// The share of the clip's loud 40 ms frames (within 25 dB of the loudest)
// that repeat with a period between 1/high_hz and 1/low_hz: a voice whose
// periods jitter by a quarter, or breath alone, repeats in none.
double voiced_share(const Heard& h, double low_hz, double high_hz) {
    const auto frame = static_cast<std::size_t>(0.04 * h.rate), hop = frame / 2;
    const auto shortest = static_cast<std::size_t>(h.rate / high_hz);
    const auto longest = static_cast<std::size_t>(h.rate / low_hz);
    std::vector<double> mono(h.frames());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = h.left[i] + h.right[i];
    std::vector<std::pair<double, bool>> frames;  // level, voiced
    for (std::size_t at = 0; at + frame + longest < mono.size(); at += hop) {
        double energy = 0, best = 0;
        for (std::size_t i = at; i < at + frame; ++i) energy += mono[i] * mono[i];
        for (std::size_t lag = shortest; lag <= longest; ++lag) {
            double cross = 0, later = 0;
            for (std::size_t i = at; i < at + frame; ++i) {
                cross += mono[i] * mono[i + lag];
                later += mono[i + lag] * mono[i + lag];
            }
            best = std::max(best, cross / std::sqrt(energy * later + 1e-20));
        }
        frames.push_back({energy, best > 0.6});
    }
    double most = 0;
    for (const auto& f : frames) most = std::max(most, f.first);
    int loud = 0, voiced = 0;
    for (const auto& f : frames) {
        if (db(f.first) < db(most) - 25) continue;
        ++loud;
        voiced += f.second;
    }
    return loud == 0 ? 0.0 : static_cast<double>(voiced) / loud;
}

TEST(VoicedClips, RepeatWithTheirVoicesPeriod) {
    const struct {
        int clip;
        double low_hz, high_hz, share;
    } cases[] = {
        {64, 30, 200, 0.4},   // the zombie's groan, fry and all
        {9, 90, 500, 0.2},    // the laughing crowd: its front laughers
        {75, 90, 500, 0.2},   // the audience laughing
        {19, 70, 300, 0.4},   // the villain's laugh
        {40, 250, 700, 0.4},  // the cartoon boy's laugh
        {33, 60, 250, 0.5},   // the cow
        {85, 200, 700, 0.5},  // the wolf
    };
    for (const auto& c : cases)
        EXPECT_GE(voiced_share(heard(c.clip), c.low_hz, c.high_hz), c.share) << "clip " << c.clip;
}

TEST(VoicedClips, TheLionRoarsRoughlyNotAsAGroan) {
    // A recorded roar is mostly noise and rattle: its pitch holds in about a
    // quarter of its loud frames. A clean harmonic groan holds in most.
    const double share = voiced_share(heard(17), 50, 250);
    EXPECT_GE(share, 0.1);
    EXPECT_LE(share, 0.45);
}

// The mean of values[i - half, i + half], cut short at the ends.
std::vector<double> moving_mean(const std::vector<double>& values, std::size_t half) {
    std::vector<double> sums(values.size() + 1), out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) sums[i + 1] = sums[i] + values[i];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t from = i > half ? i - half : 0, to = std::min(values.size(), i + half + 1);
        out[i] = (sums[to] - sums[from]) / static_cast<double>(to - from);
    }
    return out;
}

// How deeply a laugh's level beats at the rate of "ha-ha-ha": its 10 ms
// level, smoothed over 50 ms less its drift over 410 ms (a band of about 2
// to 8 Hz), against its mean, over the frames within 30 dB of the loudest.
// A steady wash of noise barely beats at all.
double laugh_beat_depth(const Heard& h) {
    const auto step = static_cast<std::size_t>(0.01 * h.rate);
    std::vector<double> level;
    for (std::size_t at = 0; at + step <= h.frames(); at += step) level.push_back(std::sqrt(power(h, at, at + step)));
    const auto quick = moving_mean(level, 2), slow = moving_mean(level, 20);
    const double loudest_level = *std::max_element(level.begin(), level.end());
    double beat = 0, mean = 0;
    int count = 0;
    for (std::size_t i = 0; i < level.size(); ++i) {
        if (level[i] < loudest_level * 0.0316) continue;
        beat += (quick[i] - slow[i]) * (quick[i] - slow[i]);
        mean += level[i];
        ++count;
    }
    return std::sqrt(beat / count) / (mean / count);
}

TEST(LaughingClips, LaughInARhythmOfHaHaHa) {
    for (int clip : {9, 75, 19, 40}) EXPECT_GE(laugh_beat_depth(heard(clip)), 0.25) << "clip " << clip;
}

// Mean square of both channels after a 4th-order Butterworth high-pass:
// two RBJ sections with the Butterworth Qs.
double highpassed_power(const Heard& h, double hz) {
    const double w = 2 * 3.14159265358979 * hz / h.rate, c = std::cos(w);
    double total = 0;
    for (const auto* channel : {&h.left, &h.right}) {
        std::vector<double> x = *channel;
        for (double q : {0.5412, 1.3066}) {
            const double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
            const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (double& s : x) {
                const double y = b0 * s + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = s;
                y2 = y1;
                y1 = y;
                s = y;
            }
        }
        for (double s : x) total += s * s;
    }
    return total / (2.0 * static_cast<double>(h.frames()));
}

TEST(ShotClips, CrackAboveOneKilohertzAndABodyOnSmallSpeakers) {
    // Laptop speakers give little below 150 Hz: a shot that is all thump
    // nearly vanishes on them. Its crack carries it above 1 kHz.
    for (int clip : {20, 21, 52, 54, 56, 60, 66, 78}) {
        SCOPED_TRACE("clip " + std::to_string(clip));
        const Heard& h = heard(clip);
        const double all = power(h, 0, h.frames());
        EXPECT_GE(db(highpassed_power(h, 150)) - db(all), -4.0) << "dB left after a 150 Hz high-pass";
        EXPECT_GE(db(highpassed_power(h, 1000)) - db(all), -14.0) << "dB above 1 kHz";
    }
}

// Han characters in UTF-8 text (the CJK blocks; punctuation is not read).
int han_characters(const std::string& text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (length == 3) {
            const unsigned cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            count += (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF);
        }
        i += length;
    }
    return count;
}

// Syllables in espeak-ng's phonemes: each Mandarin syllable ends in its tone
// number, so count the runs of digits.
int syllables(const std::string& phonemes) {
    int count = 0;
    for (std::size_t i = 0; i < phonemes.size(); ++i)
        count += std::isdigit(static_cast<unsigned char>(phonemes[i])) &&
                 (i + 1 == phonemes.size() || !std::isdigit(static_cast<unsigned char>(phonemes[i + 1])));
    return count;
}

TEST(SpokenPhrases, AreReadAsMandarinOneSyllableACharacter) {
    for (const clipgen::PhraseText& p : clipgen::kPhrases) {
        SCOPED_TRACE(p.words);
        const std::string read = clipgen::phonemes(p.phrase);
        EXPECT_EQ(read.find('('), std::string::npos) << "a switch of language: " << read;
        EXPECT_EQ(syllables(read), han_characters(p.words)) << read;
    }
}

// The voice's pitch in semitones (re 100 Hz) every 5 ms over [from, to)
// seconds of a mono sound, NaN where it is unvoiced: the shortest lag whose
// normalised autocorrelation in a 20 ms frame comes near the strongest. A
// fast glide repeats only loosely within a frame, so the bar is low; the
// contour below keeps to the frames that join up smoothly.
std::vector<double> semitone_track(const std::vector<double>& s, int rate, double from, double to) {
    const auto frame = static_cast<std::size_t>(0.02 * rate), hop = static_cast<std::size_t>(0.005 * rate);
    const auto shortest = static_cast<std::size_t>(rate / 350.0), longest = static_cast<std::size_t>(rate / 60.0);
    double loudest = 0;
    for (double x : s) loudest = std::max(loudest, x * x);
    std::vector<double> out;
    double previous = std::nan("");
    for (auto at = static_cast<std::size_t>(from * rate); at + frame <= static_cast<std::size_t>(to * rate);
         at += hop) {
        if (at + frame + longest >= s.size()) break;
        double energy = 0;
        for (std::size_t i = at; i < at + frame; ++i) energy += s[i] * s[i];
        std::vector<double> r(longest + 2, 0.0);
        double best = 0;
        for (std::size_t lag = shortest; lag <= longest + 1; ++lag) {
            double cross = 0, later = 0;
            for (std::size_t i = at; i < at + frame; ++i) {
                cross += s[i] * s[i + lag];
                later += s[i + lag] * s[i + lag];
            }
            r[lag] = cross / std::sqrt(energy * later + 1e-20);
            best = std::max(best, r[lag]);
        }
        double semitones = std::nan("");
        if (best > 0.35 && energy / static_cast<double>(frame) > 3e-4 * loudest) {
            // Of the lags that repeat nearly as well, the shortest; or, while
            // the voice goes on, the one nearest the frame before.
            double nearest = 1e9;
            for (std::size_t lag = shortest + 1; lag <= longest; ++lag) {
                if (r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
                const double candidate = 12 * std::log2(rate / static_cast<double>(lag) / 100);
                if (std::isnan(previous)) {
                    if (r[lag] < 0.9 * best) continue;
                    semitones = candidate;
                    break;
                }
                if (r[lag] >= 0.7 * best && std::fabs(candidate - previous) < nearest) {
                    nearest = std::fabs(candidate - previous);
                    semitones = candidate;
                }
            }
        }
        previous = semitones;
        out.push_back(semitones);
    }
    return out;
}

// How a syllable's voiced pitch moves over its vowel (a hissed consonant
// may seem to repeat now and then, never in a smooth line with the vowel):
// where it starts and ends (the mean of its first and last fifth), and its
// highest and lowest points.
struct Contour {
    double start, end, high, low, early_high, late_low;
    int voiced;
};

Contour contour_of(const std::vector<double>& track) {
    std::vector<double> voiced;
    std::vector<std::size_t> frame_of;
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (std::isnan(track[i])) continue;
        voiced.push_back(track[i]);
        frame_of.push_back(i);
    }
    // The longest chain of frames in which each follows the one before
    // smoothly (a step of 3 semitones, more across frames too loose to
    // read): the vowel, without the frames that locked onto a wrong lag.
    std::vector<std::size_t> length(voiced.size(), 1), before(voiced.size(), voiced.size());
    std::size_t end = 0;
    for (std::size_t i = 0; i < voiced.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const double allowed = 3.0 + 0.6 * static_cast<double>(frame_of[i] - frame_of[j] - 1);
            if (std::fabs(voiced[i] - voiced[j]) <= allowed && length[j] + 1 > length[i]) {
                length[i] = length[j] + 1;
                before[i] = j;
            }
        }
        if (length[i] > length[end]) end = i;
    }
    std::vector<double> v;
    for (std::size_t i = end; i < voiced.size(); i = before[i]) v.insert(v.begin(), voiced[i]);
    Contour c{0, 0, -1e9, 1e9, -1e9, 1e9, static_cast<int>(v.size())};
    if (v.size() < 5) return c;
    const std::size_t fifth = std::max<std::size_t>(1, v.size() / 5);
    for (std::size_t i = 0; i < fifth; ++i) {
        c.start += v[i] / static_cast<double>(fifth);
        c.end += v[v.size() - 1 - i] / static_cast<double>(fifth);
    }
    // Highs and lows as the second highest and lowest frame: one stray
    // frame is no movement.
    const auto second = [](std::vector<double> part, bool highest) {
        std::sort(part.begin(), part.end());
        return highest ? part[part.size() - 2] : part[1];
    };
    const auto split = static_cast<std::ptrdiff_t>(v.size() * 2 / 5);
    c.high = second(v, true);
    c.low = second(v, false);
    c.early_high = second({v.begin(), v.begin() + split}, true);
    c.late_low = second({v.end() - split, v.end()}, false);
    return c;
}

// Whether a contour moves as its tone says, and if not, how it fails.
std::string judged(const std::string& tone, const Contour& c) {
    if (c.voiced < 5) return "hardly voiced";
    if (tone == "51" && c.early_high - c.late_low < 8) return "falls less than 8 semitones";
    if (tone == "35" && (c.end - c.start < 3 || c.end < c.high - 1)) return "does not rise 3 semitones to its end";
    if (tone == "214" && (c.start - c.low < 1 || c.end - c.low < 3)) return "does not dip and rise again";
    if (tone == "21" && c.end > c.start - 1) return "does not fall low";
    if (tone == "55" && c.high - c.low > 3) return "is not level";
    return "";
}

std::string described(const Contour& c) {
    char text[160];
    std::snprintf(text, sizeof text, "start %.1f end %.1f high %.1f low %.1f (st re 100 Hz, %d frames)", c.start, c.end,
                  c.high, c.low, c.voiced);
    return text;
}

TEST(SpokenPhrases, EverySyllableMovesTheWayItsToneSays) {
    for (const clipgen::PhraseText& p : clipgen::kPhrases) {
        SCOPED_TRACE(p.words);
        const clipgen::Spoken spoken = clipgen::speak_syllables(p.phrase, 22050);
        EXPECT_EQ(static_cast<int>(spoken.syllables.size()), han_characters(p.words));
        for (std::size_t k = 0; k < spoken.syllables.size(); ++k) {
            const clipgen::SpokenSyllable& syllable = spoken.syllables[k];
            const double seconds = syllable.end - syllable.start;
            EXPECT_GE(seconds, 0.15) << "syllable " << k + 1;
            EXPECT_LE(seconds, 0.35) << "syllable " << k + 1;
            const Contour c = contour_of(semitone_track(spoken.sound, 22050, syllable.start, syllable.end));
            EXPECT_EQ(judged(syllable.tone, c), "")
                << "syllable " << k + 1 << " (tone " << syllable.tone << "): " << described(c);
        }
    }
}

TEST(SpokenPhrases, TakeTheSandhiOfBuYiAndTwoThirdTones) {
    const struct {
        clipgen::Phrase phrase;
        std::vector<std::string> tones;
    } cases[] = {
        {clipgen::Phrase::DontStepOnMe, {"35", "51", "35", "214"}},    // bú yào cǎi wǒ
        {clipgen::Phrase::OvernightRiches, {"35", "51", "51", "51"}},  // yí yè bào fù
        {clipgen::Phrase::KissMe, {"55", "35", "51"}},                 // qīn yí xià
        {clipgen::Phrase::AnswerThePhone, {"51", "55", "51", "51"}},   // wèi, jiē diàn huà
        {clipgen::Phrase::DontDisturb, {"35", "35", "35", "214"}},     // bié dá rǎo wǒ
    };
    for (const auto& c : cases) {
        std::vector<std::string> tones;
        for (const auto& s : clipgen::speak_syllables(c.phrase, 11025).syllables) tones.push_back(s.tone);
        EXPECT_EQ(tones, c.tones);
    }
}

TEST(ClipSoundFormat, TheEightBitClipIsUnsignedAroundTheMiddle) {
    const auto bytes = clips::clip(44).subspan(8 + 44);
    double sum = 0;
    int below = 0, above = 0;
    for (std::uint8_t b : bytes) {
        sum += b;
        below += b < 118;
        above += b > 138;
    }
    EXPECT_NEAR(sum / static_cast<double>(bytes.size()), 128.0, 1.5);
    EXPECT_GT(below, 100);
    EXPECT_GT(above, 100);
    EXPECT_EQ(bytes.front(), 128);
    EXPECT_EQ(bytes.back(), 128);
}

TEST(ClipSoundFormat, TheEightBitClipNeverDropsIntoDigitalSilence) {
    // Its tail fades under one step: dithered, it goes on as a faint hiss. A
    // run of one value longer than 10 ms is a dead stop.
    const auto bytes = clips::clip(44).subspan(8 + 44);
    std::size_t run = 0, longest = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        run = i > 0 && bytes[i] == bytes[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    EXPECT_LE(static_cast<double>(longest) / 22050, 0.010) << "seconds of one value";
}

TEST(ClipSoundRecipes, EveryClipHasARecipe) {
    for (std::size_t i = 0; i < clips::kClipTable.size(); ++i)
        EXPECT_NE(clipgen::kClipRecipes[i].recipe, nullptr) << "clip " << clips::kClipTable[i].clip;
}

TEST(ClipSoundRepeats, TheSameBytesEveryTimeAsTheBankHolds) {
    // A synthesised clip and a spoken one, rendered afresh.
    for (int clip : {44, 61}) {
        const clips::ClipRow& row = clips::kClipTable[static_cast<std::size_t>(clip - 1)];
        const auto stored = clips::clip(clip).subspan(8 + 44);
        const auto again = clipgen::render_samples(row);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), stored.begin(), stored.end())) << "clip " << clip;
    }
}

}  // namespace
