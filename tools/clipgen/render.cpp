// Renders one clip: its recipe draws it, then every clip gets the same
// finishing: DC removed, a fade-out for the clips that would otherwise stop
// mid-sound, a short fade at both ends against clicks, the bank's loudness
// under its true-peak ceiling (loudness/loudness.h), and quantising to
// the row's format, with dither where the steps are coarse.
#include "tools/clipgen/render.h"

#include "tools/clipgen/clip_recipes.h"
#include "loudness/loudness.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace clipgen {

namespace {

constexpr double kEdgeFadeSeconds = 0.008;

void remove_dc(Sound& s, int rate) {
    Biquad blocker = Biquad::highpass(25, 0.707, rate);
    for (double& x : s) x = blocker.step(x);
}

// A bed, a tune or a siren ends where the clip does: it fades over the
// canvas's fade time, falling to -60 dB, slowly at first as a hand on a
// fader does.
void fade_out(Canvas& c) {
    const auto fade = std::min(c.frames, static_cast<std::size_t>(c.fade_seconds() * c.rate));
    for (std::size_t k = 0; k < fade; ++k) {
        const std::size_t i = c.frames - fade + k;
        const double u = static_cast<double>(k + 1) / static_cast<double>(fade);
        const double g = expo(-6.9 * u * u);
        c.left[i] *= g;
        c.right[i] *= g;
    }
}

void fade_edges(Canvas& c) {
    auto fade = std::min(static_cast<std::size_t>(kEdgeFadeSeconds * c.rate), c.frames / 2);
    for (std::size_t i = 0; i < fade; ++i) {
        double g = window(0.5 * static_cast<double>(i) / static_cast<double>(fade));
        c.left[i] *= g;
        c.right[i] *= g;
        c.left[c.frames - 1 - i] *= g;
        c.right[c.frames - 1 - i] *= g;
    }
}

// TPDF dither of one 8-bit step for the sample at frame i: a tail fading
// below one step goes on into a faint hiss instead of stopping dead. None at
// the clip's very edges, which stay at the exact middle value.
double dither(Rng& rng, std::size_t i, std::size_t frames, int rate) {
    const double edge = kEdgeFadeSeconds * rate;
    const double reach = std::min(static_cast<double>(i), static_cast<double>(frames - 1 - i)) / edge;
    return std::min(1.0, reach) * (rng.uniform() - rng.uniform());
}

}  // namespace

std::vector<std::uint8_t> render_samples(const clips::ClipRow& row) {
    if (row.clip < 1 || row.clip > clips::kClipCount) throw std::invalid_argument("render_samples: no such clip");
    const ClipRecipe* entry = &kClipRecipes[static_cast<std::size_t>(row.clip - 1)];

    std::size_t bytes_per_sample = row.bits_per_sample / 8;
    std::size_t frames = row.data_size / (bytes_per_sample * row.channels);
    Canvas canvas(static_cast<int>(row.samples_per_sec), frames,
                  0x5F3759DF00000000ull + static_cast<unsigned>(row.clip), entry->ending);
    entry->recipe(canvas);

    const bool mono = row.channels == 1;
    if (mono) {
        for (std::size_t i = 0; i < frames; ++i)
            canvas.left[i] = canvas.right[i] = 0.5 * (canvas.left[i] + canvas.right[i]);
    }
    remove_dc(canvas.left, canvas.rate);
    remove_dc(canvas.right, canvas.rate);
    if (entry->ending == Ending::FadesOut) fade_out(canvas);
    fade_edges(canvas);
    if (loudness::master({canvas.rate, canvas.left, canvas.right}, mono) != loudness::Mastered::Done)
        throw std::logic_error("render_samples: a recipe drew (near) silence, or its loudness did not settle");

    std::vector<std::uint8_t> out(row.data_size);
    std::size_t at = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint16_t ch = 0; ch < row.channels; ++ch) {
            double x = ch == 0 ? canvas.left[i] : canvas.right[i];
            if (bytes_per_sample == 1) {
                const double step = x * 127 + dither(canvas.rng, i, frames, canvas.rate);
                out[at++] = static_cast<std::uint8_t>(128 + std::clamp<long>(std::lround(step), -127, 127));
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
