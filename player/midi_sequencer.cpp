// The MIDI sequencer: validation, the private copy, and a rendering thread
// that lets the build's synthesiser (player/midi_sequence.h) play the file
// into an output device, one small buffer after another as the device gives
// them back.
//
// Threads:
// - The caller's thread (the GUI thread) runs play and stop: validation, the
//   copy, the device open, starting the rendering thread, and joining it.
// - Each sequence has one rendering thread. It owns the buffer headers and
//   its FluidSynth player, and uses the sequencer's kept synthesiser, lent to
//   it from its start until it is joined (loading FluidSynth itself and the
//   soundfont into it the first time); it renders, writes, and at the end
//   resets the synthesiser and resets and closes the device.
// - The audio layer's thread runs the completion callback.
// - FluidSynth's OpenMP threads load the soundfont's samples inside the
//   rendering thread's soundfont load; they touch nothing of ours.
//
// Locks: MidiSequencer::mutex_ serialises play and stop and guards the
// current sequence and the kept synthesiser. Sequence::mutex guards
// `free_buffers` and `stopping` (rendering thread, callback and stop). Stop takes the sequence's lock only
// inside the sequencer's, and the rendering thread and the callback never take
// the sequencer's, so stop may hold it while it joins the thread.
#include "player/midi_sequencer.h"

#include "audio/output.h"
#include "player/midi_parse.h"
#include "player/midi_sequence.h"

#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace player {

namespace {

const audio::PcmFormat kFormat{
    audio::kFormatPcm, kMidiChannels, kMidiRate, kMidiRate* kMidiChannels * 2, kMidiChannels * 2, 16};

void on_buffer_done(void* instance, audio::BufferHeader*) {
    auto* s = static_cast<Sequence*>(instance);
    {
        std::lock_guard lock(s->mutex);
        ++s->free_buffers;
    }
    s->changed.notify_one();
}

void render(Sequence* s) {
    synthesise(*s);
    audio::reset(s->device);
    for (audio::BufferHeader& h : s->headers) {
        if (h.flags & audio::kPrepared) audio::unprepare(s->device, &h);
    }
    audio::close(s->device);
    s->device = nullptr;
}

// Opens the sequence's device; false when there is none, or when the output
// layer could not get a thread or memory for it: the sequence is kept and
// nothing is heard, as without a device.
bool open_device(Sequence& s) {
    try {
        return audio::device_count() > 0 && audio::open(&s.device, kFormat, on_buffer_done, &s) == audio::Result::Ok;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    s.device = nullptr;
    return false;
}

// Starts the sequence's rendering thread. Without a thread, or memory for
// one, the sequence is kept and nothing is heard.
void start_renderer(Sequence& s) {
    try {
        s.renderer = std::thread(render, &s);
        return;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    audio::close(s.device);
    s.device = nullptr;
}

// Ends `s` on the caller's thread: signals its rendering thread and waits
// for it, which has closed the device by then.
void end(std::unique_ptr<Sequence> s) {
    if (!s) return;
    {
        std::lock_guard lock(s->mutex);
        s->stopping = true;
    }
    s->changed.notify_one();
    if (s->renderer.joinable()) s->renderer.join();
}

}  // namespace

MidiSequencer::MidiSequencer() = default;

MidiSequencer::~MidiSequencer() { stop(); }

int MidiSequencer::play(const std::uint8_t* bytes, std::uint32_t length, std::int32_t loop) {
    if (!is_midi_file(bytes, length)) return 0;

    // Made before the playing sequence is touched, so a sound that cannot be
    // copied leaves it playing.
    std::unique_ptr<Sequence> s;
    try {
        s = std::make_unique<Sequence>();
        s->bytes.assign(bytes, bytes + length);
        s->samples.resize(std::size_t(kMidiBuffers) * kMidiFramesPerBuffer * kMidiChannels);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    s->loop = loop;
    for (int i = 0; i < kMidiBuffers; ++i) {
        s->headers[i].data =
            reinterpret_cast<std::uint8_t*>(s->samples.data() + std::size_t(i) * kMidiFramesPerBuffer * kMidiChannels);
        s->headers[i].length = kMidiBufferBytes;
    }

    std::lock_guard lock(mutex_);
    end(std::move(current_));

    s->soundfont = find_soundfont();
    if (!synth_) synth_.reset(new_synthesizer());
    s->synth = synth_.get();
    if (s->synth && s->soundfont && open_device(*s)) start_renderer(*s);
    current_ = std::move(s);
    return 1;
}

void MidiSequencer::stop() {
    std::lock_guard lock(mutex_);
    end(std::move(current_));
}

}  // namespace player
