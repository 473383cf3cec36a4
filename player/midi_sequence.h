// One sequence of the MIDI sequencer (player/midi_sequencer.h) as its
// rendering thread sees it, and the synthesiser piece that renders it.
//
// The synthesiser is a piece of the build, one file per build behind this
// header: midi_synthesis_fluidsynth.cpp where FluidSynth is (loaded at run
// time), midi_synthesis_none.cpp where it is not (Windows).
// - find_soundfont() names the soundfont a sequence loads; nullptr when
//   there is none, and always without a synthesiser: the sequence is taken
//   and nothing is heard.
// - new_synthesizer() makes the sequencer's kept synthesiser, empty until the
//   first sequence loads it; nullptr without memory.
// - synthesise() runs on the sequence's rendering thread, with the device
//   open: it loads the synthesiser the first time, renders into each buffer
//   as it comes back until the file has played out (and every buffer is
//   back) or the sequence is stopping, then resets the synthesiser so the
//   next sequence starts from silence. It leaves the device to the caller.
#pragma once

#include "audio/output.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace player {

inline constexpr int kMidiRate = 44100;
inline constexpr int kMidiChannels = 2;
// Four buffers of about 23 ms each: enough queued to ride out a late wake-up
// of the rendering thread, little enough that a new sequence is heard soon.
inline constexpr int kMidiBuffers = 4;
inline constexpr int kMidiFramesPerBuffer = 1024;
inline constexpr std::uint32_t kMidiBufferBytes = kMidiFramesPerBuffer * kMidiChannels * 2;

struct Synthesizer;

struct Sequence {
    std::vector<std::uint8_t> bytes;  // the sequencer's private copy of the file
    std::int32_t loop = 0;
    const char* soundfont = nullptr;
    Synthesizer* synth = nullptr;     // the sequencer's, lent to the rendering thread
    audio::Device* device = nullptr;  // the rendering thread's once it runs

    std::array<audio::BufferHeader, kMidiBuffers> headers{};
    std::vector<std::int16_t> samples;  // the buffers the headers point into

    std::mutex mutex;  // guards free_buffers and stopping
    std::condition_variable changed;
    int free_buffers = kMidiBuffers;
    bool stopping = false;

    std::thread renderer;
};

const char* find_soundfont();

Synthesizer* new_synthesizer();
struct SynthesizerDeleter {
    void operator()(Synthesizer* synth) const;
};

void synthesise(Sequence& s);

}  // namespace player
