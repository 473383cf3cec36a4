// Renders one clip: its recipe draws it, then every clip gets the same
// finishing so the bank sounds even: DC removed, loudness brought into one
// band, peak set to -1 dBFS, a short fade at both ends, and quantising to the
// row's format.
#include "tools/clipgen/render.h"

#include "tools/clipgen/clip_recipes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace clipgen {

namespace {

constexpr double kPeak = 0.891;    // -1 dBFS
constexpr double kRmsFloor = 0.1;  // -20 dBFS: quieter clips are compressed up to it
constexpr double kFadeSeconds = 0.008;

double peak_of(const Canvas& c) {
    double peak = 0;
    for (std::size_t i = 0; i < c.frames; ++i) peak = std::max({peak, std::fabs(c.left[i]), std::fabs(c.right[i])});
    return peak;
}

double rms_of(const Canvas& c) {
    double sum = 0;
    for (std::size_t i = 0; i < c.frames; ++i) sum += c.left[i] * c.left[i] + c.right[i] * c.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(c.frames)));
}

void apply_gain(Canvas& c, double gain) {
    for (std::size_t i = 0; i < c.frames; ++i) {
        c.left[i] *= gain;
        c.right[i] *= gain;
    }
}

void remove_dc(Sound& s, int rate) {
    Biquad blocker = Biquad::highpass(25, 0.707, rate);
    for (double& x : s) x = blocker.step(x);
}

// Short, spiky clips (a shot in a long tail) would be far quieter than the
// rest at the same peak: drive them into a soft limiter until they are not.
void even_loudness(Canvas& c) {
    apply_gain(c, kPeak / peak_of(c));
    for (int round = 0; round < 12 && rms_of(c) < kRmsFloor; ++round) {
        for (std::size_t i = 0; i < c.frames; ++i) {
            c.left[i] = soft_clip(c.left[i] * 1.6);
            c.right[i] = soft_clip(c.right[i] * 1.6);
        }
        apply_gain(c, kPeak / peak_of(c));
    }
}

void fade_ends(Canvas& c) {
    auto fade = std::min(static_cast<std::size_t>(kFadeSeconds * c.rate), c.frames / 2);
    for (std::size_t i = 0; i < fade; ++i) {
        double g = window(0.5 * static_cast<double>(i) / static_cast<double>(fade));
        c.left[i] *= g;
        c.right[i] *= g;
        c.left[c.frames - 1 - i] *= g;
        c.right[c.frames - 1 - i] *= g;
    }
}

}  // namespace

std::vector<std::uint8_t> render_samples(const clips::ClipRow& row) {
    const ClipRecipe* entry = nullptr;
    for (const ClipRecipe& r : kClipRecipes)
        if (r.clip == row.clip) entry = &r;
    if (entry == nullptr) throw std::invalid_argument("render_samples: no recipe for this clip");

    std::size_t bytes_per_sample = row.bits_per_sample / 8;
    std::size_t frames = row.data_size / (bytes_per_sample * row.channels);
    Canvas canvas(static_cast<int>(row.samples_per_sec), frames,
                  0x5F3759DF00000000ull + static_cast<unsigned>(row.clip));
    entry->recipe(canvas);

    if (row.channels == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            canvas.left[i] = canvas.right[i] = 0.5 * (canvas.left[i] + canvas.right[i]);
    }
    remove_dc(canvas.left, canvas.rate);
    remove_dc(canvas.right, canvas.rate);
    if (peak_of(canvas) == 0) throw std::logic_error("render_samples: a recipe drew silence");
    even_loudness(canvas);
    fade_ends(canvas);

    std::vector<std::uint8_t> out(row.data_size);
    std::size_t at = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint16_t ch = 0; ch < row.channels; ++ch) {
            double x = ch == 0 ? canvas.left[i] : canvas.right[i];
            if (bytes_per_sample == 1) {
                out[at++] = static_cast<std::uint8_t>(128 + std::clamp<long>(std::lround(x * 127), -127, 127));
            } else {
                auto v = static_cast<std::uint16_t>(std::clamp<long>(std::lround(x * 32767), -32767, 32767));
                out[at++] = static_cast<std::uint8_t>(v & 0xFF);
                out[at++] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    return out;
}

}  // namespace clipgen
