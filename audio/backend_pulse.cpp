// The Pulse backend: a small mixing engine on top of libpulse, in two rooms.
// The mixer (audio/mixer.h) holds every open device as a voice and mixes
// them all into one stream; the server link (audio/server_link.h) connects,
// retries, watches the server and runs that stream's life. This file holds
// the engine that joins them behind the operations table:
// - open refuses a format the mixer cannot take or the server cannot play,
//   and NoDevice only once an attempt at the server has failed; a voice
//   opened while the server is being reached waits for the stream.
// - write queues the buffer; a buffer of a voice of a lost server comes back
//   when it would have finished playing.
// - pause and reset drop the voice's sound at once, and with it whatever of
//   it the stream holds when no other voice plays on.
// - suspended() is true while the stream keeps its voices waiting for the
//   server (a sleeping sink, a forgotten stream).
// - device_count() starts an attempt at the server at once when there is
//   none, so the first click after the server's return is heard; it is 0
//   only when the engine's threads cannot be had.
//
// Threads:
// - Callers: open, write, pause, reset, close and device_count. They take the
//   mainloop lock while they touch the mixer or the link and never wait on
//   the mainloop's condition. They do not mix: the play command's thread is
//   the GUI thread.
// - The libpulse mainloop thread, which runs the link and mixes, and the
//   priority request thread (audio/pulse_mainloop.h).
// - The notifier thread: hands buffers back to their owners. It never
//   touches engine state.
// Locks: the mainloop lock guards the mixer, its voices and the link.
// Notifier calls take the notifier's own mutex inside the mainloop lock; the
// notifier never takes the mainloop lock, and no callback of an owner runs
// under either. `engine_mutex` guards only the making of the engine.
#include "audio/backend.h"
#include "audio/mixer.h"
#include "audio/notifier.h"
#include "audio/pulse_out_of_memory.h"
#include "audio/server_link.h"

#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace audio {

namespace {

class Engine {
public:
    Engine() = default;  // throws std::system_error when the notifier's thread cannot be made

    // See ServerLink::start.
    bool start() { return link_.start(); }
    bool abandoned() const { return link_.abandoned(); }

    unsigned device_count();
    Result open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance);
    Result write(Voice& voice, BufferHeader* header);
    Result pause(Voice& voice);
    Result reset(Voice& voice);
    Result close(Voice& voice);
    bool suspended(const Voice& voice);

private:
    // In this order, so the link lets go of the server before the mixer's
    // voices go, and the notifier is destroyed last.
    Notifier notifier_;
    Mixer mixer_{notifier_};
    ServerLink link_{mixer_};
};

// Without a server an attempt starts at once, and the caller may open
// devices meanwhile: their sound starts when the server answers, or they come
// back on time as zombies when it does not.
unsigned Engine::device_count() {
    MainloopLock lock(link_.mainloop());
    link_.begin_attempt();
    return 1;
}

Result Engine::open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    if (!Mixer::takes(format) || format.samples_per_sec > PA_RATE_MAX) return Result::BadFormat;
    try {
        auto voice = std::make_unique<Voice>();
        voice->ops = &kSystemBackend;
        voice->key = {format.samples_per_sec, format.channels, format.bits_per_sample};
        voice->callback = callback;
        voice->instance = instance;

        MainloopLock lock(link_.mainloop());
        if (link_.state() == StreamState::Down) return Result::NoDevice;
        link_.begin_attempt();
        if (!mixer_.add(*voice)) return Result::BadFormat;
        *device = voice.release();
        return Result::Ok;
    } catch (const std::bad_alloc&) {
        return Result::NoMemory;
    }
}

Result Engine::write(Voice& voice, BufferHeader* header) {
    MainloopLock lock(link_.mainloop());
    if (mixer_.queue(voice, header)) link_.sound_written();
    return Result::Ok;
}

Result Engine::pause(Voice& voice) {
    MainloopLock lock(link_.mainloop());
    if (mixer_.pause(voice)) link_.sound_dropped();
    return Result::Ok;
}

Result Engine::reset(Voice& voice) {
    {
        MainloopLock lock(link_.mainloop());
        if (mixer_.reset(voice)) link_.sound_dropped();
    }
    notifier_.hurry(&voice);
    return Result::Ok;
}

Result Engine::close(Voice& voice) {
    reset(voice);
    {
        MainloopLock lock(link_.mainloop());
        mixer_.remove(voice);
    }
    notifier_.drain(&voice);
    delete &voice;
    return Result::Ok;
}

bool Engine::suspended(const Voice& voice) {
    MainloopLock lock(link_.mainloop());
    return !voice.zombie() && link_.holds_voices();
}

// The engine, made on first use. One whose threads cannot be made now is
// tried again at the next call, so the board sounds once the limit is gone.
std::mutex engine_mutex;
std::unique_ptr<Engine> the_engine;

Engine* engine() {
    std::lock_guard lock(engine_mutex);
    if (the_engine) return the_engine.get();
    // Once, before libpulse's first allocation; a failed start is retried at
    // every click, the handler stays.
    static const bool out_of_memory_fatal = (make_library_out_of_memory_fatal(), true);
    (void)out_of_memory_fatal;
    try {
        auto made = std::make_unique<Engine>();
        if (!made->start()) {
            if (made->abandoned()) made.release();
            return nullptr;
        }
        the_engine = std::move(made);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return the_engine.get();
}

Voice& voice_of(Device* device) { return static_cast<Voice&>(*device); }

unsigned pulse_device_count() {
    Engine* e = engine();
    return e ? e->device_count() : 0;
}

Result pulse_open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    Engine* e = engine();
    return e ? e->open(device, format, callback, instance) : Result::NoDevice;
}

// A device exists only once the engine does.
Result pulse_write(Device* device, BufferHeader* header) { return the_engine->write(voice_of(device), header); }

Result pulse_pause(Device* device) { return the_engine->pause(voice_of(device)); }

Result pulse_reset(Device* device) { return the_engine->reset(voice_of(device)); }

Result pulse_close(Device* device) { return the_engine->close(voice_of(device)); }

bool pulse_suspended(Device* device) { return the_engine->suspended(voice_of(device)); }

}  // namespace

const BackendOps kSystemBackend{
    pulse_device_count, pulse_open, pulse_write, pulse_pause, pulse_reset, pulse_close, pulse_suspended,
};

}  // namespace audio
