/*
 * Synthesises pitched notes and drum hits as mono sounds and lays them on a Canvas. A pitched note
 * is built in one of three ways: a sum of decaying sine partials, a burst of noise circling in a
 * delay line, or a twelve-partial tone through two low-pass filters. play and chord get each note
 * from note, already scaled to a peak of 1, and mix it in with canvas.add; pattern mixes in one
 * ready-made hit again and again. Noise comes from the Rng passed in, so the order of calls
 * decides which random numbers each sound gets.
 */
#include "tools/clipgen/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace clipgen {

// Twelve notes double the frequency, with note 69 at 440 Hz: 81 gives 880 and 57 gives 220.
// Fractions of a note work too.
double midi_hz(double note) { return 440.0 * expo((note - 69.0) / 12.0 * 0.69314718055994530942); }

namespace {

// Partials as (ratio, amplitude, decay seconds), summed with one attack.
struct Partial {
    // ratio multiplies the note's frequency and need not be whole; tau is the time the partial
    // takes to fall to 1/e of its level.
    double ratio, amplitude, tau;
};

Sound additive(const std::vector<Partial>& partials, double hz, double seconds, int rate, double attack) {
    Sound out(static_cast<std::size_t>(seconds * rate));
    auto attack_end = static_cast<std::size_t>(attack * rate);
    for (const Partial& p : partials) {
        double f = hz * p.ratio;
        // A partial this near half the sample rate is left out, as above half it would fold back
        // as a false lower tone.
        if (f >= 0.45 * rate) continue;
        // The decay as one factor per sample: far cheaper than e^x each time.
        double fall = expo(-1.0 / (p.tau * rate)), level = p.amplitude;
        for (std::size_t i = 0; i < out.size(); ++i) {
            double rise = i < attack_end ? static_cast<double>(i) / static_cast<double>(attack_end) : 1.0;
            out[i] += level * rise * sine(f * static_cast<double>(i) / rate);
            // The level holds at full through the rise and only then starts to fall. An attack
            // shorter than one sample makes attack_end 0, so the rise is 1 from the start and its
            // division never runs.
            if (i >= attack_end) level *= fall;
        }
    }
    return out;
}

Sound karplus_strong(Rng& rng, double hz, double seconds, int rate, double brightness) {
    // One trip round the line is one cycle of the note: 100 Hz at a rate of 48000 takes 480
    // samples.
    auto period = std::max<std::size_t>(2, static_cast<std::size_t>(rate / hz));
    // The pluck: a burst of noise, softened a little, so the attack is a
    // bright pluck rather than a click across every frequency.
    Sound line(period);
    double soft = 0;
    // A one-pole low-pass: each sample moves a quarter of the way from the last value towards new
    // noise.
    for (double& s : line) s = soft += 0.25 * (rng.bipolar() - soft);
    // The loop keeps any offset of the burst as a slowly fading step: remove it.
    double mean = 0;
    for (double s : line) mean += s / static_cast<double>(period);
    for (double& s : line) s -= mean;
    Sound out(static_cast<std::size_t>(seconds * rate));
    std::size_t pos = 0;
    double previous = 0;
    // The first round trip is the raw burst itself; heard, it is a click
    // louder than the string. The sound starts after it.
    for (std::size_t i = 0; i < out.size() + period; ++i) {
        double current = line[pos];
        // Averaging neighbours damps the highs a little more each round trip.
        double next = (current * brightness + previous * (1 - brightness)) * 0.996;
        previous = current;
        line[pos] = next;
        if (++pos == period) pos = 0;
        if (i >= period) out[i - period] = current;
    }
    return out;
}

Sound saw_voice(double hz, double seconds, int rate, double vibrato, double cutoff_start, double cutoff_end,
                double attack, double release) {
    // The vibrato swings 5.5 times a second and grows from nothing to full depth over the first
    // third of a second.
    Sound out = tone(
        rate, seconds, [&](double t) { return hz * (1 + vibrato * sine(5.5 * t) * std::min(1.0, t * 3)); }, 12);
    Biquad a = Biquad::lowpass(cutoff_start, 0.9, rate), b = a;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        if (i % 64 == 0 && cutoff_end != cutoff_start) {
            double c = cutoff_start + (cutoff_end - cutoff_start) * std::min(1.0, t / seconds);
            a = Biquad::lowpass(c, 0.9, rate);
        }
        // The lower of the rise and the fall wins, so a note shorter than attack plus release
        // turns down before it reaches 1.
        double env = std::min({1.0, t / attack, (seconds - t) / release});
        out[i] = b.step(a.step(out[i])) * std::max(0.0, env);
    }
    return out;
}

}  // namespace

Sound note(Instrument instrument, double midi, double seconds, int rate, Rng& rng) {
    double hz = midi_hz(midi);
    Sound out;
    switch (instrument) {
    case Instrument::Piano:
        out = additive({{1, 1, 1.2}, {2, 0.5, 0.8}, {3, 0.3, 0.5}, {4, 0.2, 0.35}, {5, 0.1, 0.25}, {6, 0.08, 0.2}}, hz,
                       seconds, rate, 0.003);
        break;
    case Instrument::Pluck:
        // The string is already in full swing at its first sample, so a 4 ms ramp brings it in
        // from zero.
        out = shaped(karplus_strong(rng, hz, seconds, rate, 0.6), rate,
                     [](double t) { return std::min(1.0, t / 0.004); });
        break;
    case Instrument::Bell:
        out = additive({{1, 1, 1.5}, {2.76, 0.5, 0.8}, {5.4, 0.25, 0.4}, {8.93, 0.12, 0.2}}, hz, seconds, rate, 0.002);
        break;
    case Instrument::Marimba:
        out = additive({{1, 1, 0.35}, {4, 0.3, 0.08}, {10, 0.08, 0.03}}, hz, seconds, rate, 0.002);
        break;
    case Instrument::Lead: out = saw_voice(hz, seconds, rate, 0.012, 3000, 2200, 0.02, 0.05); break;
    case Instrument::Bass: out = saw_voice(hz, seconds, rate, 0, 1200, 250, 0.005, 0.03); break;
    case Instrument::Pad:
        // Capping both ramps at a third keeps a steady middle in short notes: 0.6 s gives 0.2 up,
        // 0.2 held and 0.2 down.
        out = saw_voice(hz, seconds, rate, 0.004, 900, 900, std::min(0.4, seconds / 3), std::min(0.5, seconds / 3));
        break;
    case Instrument::Brass: out = saw_voice(hz, seconds, rate, 0.006, 500, 2500, 0.04, 0.08); break;
    }
    double peak = 0;
    for (double s : out) peak = std::max(peak, std::fabs(s));
    // With every peak at 1, a given gain means the same peak for each instrument. An empty or
    // silent note skips the division.
    return peak > 0 ? scaled(std::move(out), 1 / peak) : out;
}

double play(Canvas& canvas, Instrument instrument, const std::vector<Note>& notes, double t0, double bpm, double gain,
            double pan, double ring, double transpose, double until) {
    if (until < 0) until = canvas.seconds();
    double beat = 60.0 / bpm;
    double t = t0;
    for (const Note& n : notes) {
        // The rest is tested before transposing, so a transposed melody keeps its rests. ring
        // stretches the sound but not the step to the next note: at 120 bpm a one-beat note with
        // ring 2 sounds for 1 s while the next starts after 0.5 s.
        if (n.midi > 0 && t < until)
            canvas.add(note(instrument, n.midi + transpose, n.beats * beat * ring, canvas.rate, canvas.rng), t, gain,
                       pan);
        // Time moves on for rests and for notes past until as well, so the returned time covers
        // the whole melody.
        t += n.beats * beat;
    }
    return t;
}

void chord(Canvas& canvas, Instrument instrument, const std::vector<double>& midis, double t0, double seconds,
           double gain, double pan) {
    // Each note goes in at the full gain, so the chord's peak can grow with the number of notes.
    for (double m : midis) canvas.add(note(instrument, m, seconds, canvas.rate, canvas.rng), t0, gain, pan);
}

Sound kick(int rate) {
    // The pitch drops from 155 Hz towards 45, passing about 85 Hz after 0.03 s.
    return shaped(tone(rate, 0.35, [](double t) { return 45 + 110 * decay(t, 0.03); }), rate,
                  [](double t) { return attack_decay(t, 0.002, 0.12); });
}

Sound snare(Rng& rng, int rate) {
    Sound body = tone(rate, 0.25, [](double) { return 190.0; });
    Sound rattle = filtered(noise(rng, rate, 0.25), Biquad::highpass(1500, 0.7, rate));
    // Both parts are made with the same length and rate, so one index serves both.
    for (std::size_t i = 0; i < body.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        body[i] = body[i] * decay(t, 0.04) * 0.6 + rattle[i] * attack_decay(t, 0.001, 0.07);
    }
    return body;
}

Sound hat(Rng& rng, int rate, bool open) {
    // The sound lasts five time constants, 0.15 s closed or 0.75 s open, by when the envelope is
    // below 1%.
    double tau = open ? 0.15 : 0.03;
    return shaped(filtered(noise(rng, rate, tau * 5), Biquad::highpass(0.3 * rate, 0.7, rate)), rate,
                  [tau](double t) { return attack_decay(t, 0.001, tau); });
}

Sound clap(Rng& rng, int rate) {
    Sound n = filtered(noise(rng, rate, 0.2), Biquad::bandpass(1200, 1.5, rate));
    return shaped(std::move(n), rate, [](double t) {
        // Three quick smacks and a short tail: hands never meet all at once.
        double s = 0;
        // attack_decay is 0 for negative times, so each smack stays silent until its own start.
        for (double at : {0.0, 0.011, 0.022}) s += attack_decay(t - at, 0.001, 0.006);
        return s + 0.5 * attack_decay(t - 0.03, 0.002, 0.05);
    });
}

Sound tom(int rate, double hz) {
    // The pitch starts at one and a half times hz and settles to hz.
    return shaped(tone(
                      rate, 0.5, [hz](double t) { return hz * (1 + 0.5 * decay(t, 0.05)); }, 2),
                  rate, [](double t) { return attack_decay(t, 0.002, 0.15); });
}

Sound woodblock(int rate, double hz) {
    return shaped(tone(rate, 0.12, [hz](double) { return hz; }), rate,
                  [](double t) { return attack_decay(t, 0.001, 0.02); });
}

Sound cymbal(Rng& rng, int rate, double seconds) {
    Sound n = filtered(noise(rng, rate, seconds), Biquad::highpass(0.15 * rate, 0.6, rate));
    Sound ring = tone(
        rate, seconds, [](double t) { return 420 + 20 * sine(3 * t); }, 6);
    for (std::size_t i = 0; i < n.size(); ++i) n[i] += 0.2 * ring[i];
    // The decay follows the length asked for, so a longer cymbal rings longer; about 2% of the
    // level is left at the end, where canvas.add ramps it out.
    return shaped(std::move(n), rate, [seconds](double t) { return attack_decay(t, 0.003, seconds / 4); });
}

void pattern(Canvas& canvas, const char* steps, const Sound& hit, double t0, double step, double until, double gain,
             double pan) {
    std::size_t count = std::strlen(steps);
    std::size_t i = 0;
    // steps needs at least one character, since the index wraps at its length, and step must be
    // above 0 for the loop to end. Unlike in play, a negative until does not stand for the clip's
    // end. A hit that starts before until may ring past it.
    for (double t = t0; t < until; t += step, i = (i + 1) % count) {
        if (steps[i] == 'x') canvas.add(hit, t, gain, pan);
        if (steps[i] == 'o') canvas.add(hit, t, gain * 0.5, pan);
    }
}

}  // namespace clipgen
