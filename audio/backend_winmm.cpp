// The WINMM backend: Windows' waveform-audio output, the default on Windows.
//
// Every open device is one waveOut device on WAVE_MAPPER, which converts our
// format to the system mixer's; the system mixes the devices. A written
// buffer gets a WAVEHDR of ours (a slot) pointing at the owner's samples, is
// prepared and written; its WOM_DONE hands the owner's header to the
// notifier. WINMM's callback runs on a system thread that must not call
// waveOut functions, so a finished slot is unprepared and freed later, on the
// caller's side: by the next write, by reset and by close.
//
// Threads:
// - Callers: open, write, pause, reset, close and device_count. They call
//   waveOut functions, never while holding a voice's mutex.
// - WINMM's callback thread: WOM_DONE moves a slot from queued to finished
//   and posts its header. It takes the voice's mutex and the notifier's.
// - The notifier thread: hands buffers back to their owners. It never
//   touches a voice.
// Locks: Voice::mutex guards `queued` and `finished`. The notifier's mutex is
// taken inside it; neither is held while WINMM is called, since WINMM may
// hold a lock of its own while it runs the callback.
#include "audio/backend.h"
#include "audio/notifier.h"

#include <windows.h>
#include <mmsystem.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

namespace audio {

namespace {

struct Slot {
    WAVEHDR wave;          // WINMM's header for one write; dwUser points back here
    BufferHeader* header;  // the owner's
};

struct Voice : Device {
    HWAVEOUT handle = nullptr;
    DoneCallback callback;
    void* instance;
    std::uint32_t frame;  // bytes per frame: a trailing part frame is not played

    std::mutex mutex;
    std::condition_variable all_back;  // reset: the last queued slot came back
    std::size_t queued = 0;            // slots written and not yet back
    std::vector<Slot*> finished;       // back from WINMM, still prepared
};

Notifier& notifier() {
    static Notifier n;
    return n;
}

Voice& voice_of(Device* device) { return static_cast<Voice&>(*device); }

// On WINMM's thread. WOM_OPEN and WOM_CLOSE carry nothing for us; WOM_CLOSE
// may even come after close has freed the voice, so only WOM_DONE looks at it.
void CALLBACK on_wave_message(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto& voice = *reinterpret_cast<Voice*>(instance);
    auto* slot = reinterpret_cast<Slot*>(reinterpret_cast<WAVEHDR*>(param1)->dwUser);
    {
        std::lock_guard lock(voice.mutex);
        voice.finished.push_back(slot);
        // Posted under the voice's mutex, so returns keep WINMM's order even
        // if two WOM_DONEs of one device ever raced.
        notifier().post(&voice, voice.callback, voice.instance, slot->header);
        if (--voice.queued == 0) voice.all_back.notify_all();
    }
}

// On the caller's side: unprepares and frees the slots that came back.
void reclaim(Voice& voice) {
    std::vector<Slot*> finished;
    {
        std::lock_guard lock(voice.mutex);
        finished.swap(voice.finished);
    }
    for (Slot* slot : finished) {
        waveOutUnprepareHeader(voice.handle, &slot->wave, sizeof slot->wave);
        delete slot;
    }
}

unsigned winmm_device_count() {
    // The mapper is the one device we open, whatever number of devices it maps to.
    return waveOutGetNumDevs() > 0 ? 1 : 0;
}

Result winmm_open(Device** device, const PcmFormat& format, DoneCallback callback, void* instance) {
    auto* voice = new (std::nothrow) Voice;
    if (!voice) return Result::NoMemory;
    voice->ops = &kSystemBackend;
    voice->callback = callback;
    voice->instance = instance;
    voice->frame = format.block_align;

    WAVEFORMATEX wave_format{};
    wave_format.wFormatTag = WAVE_FORMAT_PCM;
    wave_format.nChannels = format.channels;
    wave_format.nSamplesPerSec = format.samples_per_sec;
    wave_format.nAvgBytesPerSec = format.samples_per_sec * format.block_align;
    wave_format.nBlockAlign = format.block_align;
    wave_format.wBitsPerSample = format.bits_per_sample;
    const MMRESULT opened =
        waveOutOpen(&voice->handle, WAVE_MAPPER, &wave_format, reinterpret_cast<DWORD_PTR>(&on_wave_message),
                    reinterpret_cast<DWORD_PTR>(voice), CALLBACK_FUNCTION);
    if (opened != MMSYSERR_NOERROR) {
        delete voice;
        if (opened == WAVERR_BADFORMAT) return Result::BadFormat;
        if (opened == MMSYSERR_NOMEM) return Result::NoMemory;
        return Result::NoDevice;
    }
    *device = voice;
    return Result::Ok;
}

Result winmm_write(Device* device, BufferHeader* header) {
    Voice& voice = voice_of(device);
    reclaim(voice);
    auto* slot = new (std::nothrow) Slot{};
    if (!slot) return Result::NoMemory;
    slot->header = header;
    slot->wave.lpData = reinterpret_cast<LPSTR>(header->data);
    slot->wave.dwBufferLength = header->length - header->length % voice.frame;
    slot->wave.dwUser = reinterpret_cast<DWORD_PTR>(slot);
    if (waveOutPrepareHeader(voice.handle, &slot->wave, sizeof slot->wave) != MMSYSERR_NOERROR) {
        delete slot;
        return Result::NoMemory;
    }
    // Counted before the write: its WOM_DONE may come before waveOutWrite returns.
    {
        std::lock_guard lock(voice.mutex);
        ++voice.queued;
    }
    if (waveOutWrite(voice.handle, &slot->wave, sizeof slot->wave) != MMSYSERR_NOERROR) {
        {
            std::lock_guard lock(voice.mutex);
            if (--voice.queued == 0) voice.all_back.notify_all();
        }
        waveOutUnprepareHeader(voice.handle, &slot->wave, sizeof slot->wave);
        delete slot;
        return Result::NoDevice;
    }
    return Result::Ok;
}

Result winmm_pause(Device* device) {
    waveOutPause(voice_of(device).handle);
    return Result::Ok;
}

Result winmm_reset(Device* device) {
    Voice& voice = voice_of(device);
    waveOutReset(voice.handle);
    // WINMM marks every queued buffer done on reset; its WOM_DONEs normally
    // arrive before waveOutReset returns, but nothing promises it.
    {
        std::unique_lock lock(voice.mutex);
        voice.all_back.wait(lock, [&] { return voice.queued == 0; });
    }
    notifier().hurry(&voice);
    reclaim(voice);
    return Result::Ok;
}

Result winmm_close(Device* device) {
    Voice& voice = voice_of(device);
    winmm_reset(device);
    waveOutClose(voice.handle);
    notifier().drain(&voice);
    delete &voice;
    return Result::Ok;
}

// WINMM says nothing of an output that sleeps: its buffers simply wait.
bool winmm_suspended(Device*) { return false; }

}  // namespace

const BackendOps kSystemBackend{
    winmm_device_count, winmm_open, winmm_write, winmm_pause, winmm_reset, winmm_close, winmm_suspended,
};

}  // namespace audio
