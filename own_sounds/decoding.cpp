/*
 * Turns a path into samples in stages, each of which can end in a refusal: the kind of file, the
 * open, the header's figures, the decoding loop, and last a comparison of what was read with what
 * the header claimed. Samples are read in chunks and folded to one or two channels as they arrive,
 * so the source's full channel count is held for one chunk at a time. File closes the libsndfile
 * handle on every return after a successful open.
 */
#include "own_sounds/decoding.h"

#include "own_sounds/shown_names.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace own_sounds {

namespace {

constexpr const char* kFormats = "WAV, FLAC, Ogg Vorbis, Opus or MP3";
constexpr sf_count_t kChunkFrames = 4096;

Decoding refused(const std::string& path, const std::string& why) { return {false, {}, quoted(path) + " " + why}; }

std::string minutes_and_seconds(double seconds) {
    // The fraction is dropped: 125.9 gives "2 min 5 s".
    const long whole = static_cast<long>(seconds);
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

using File = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

// Folds `channels` interleaved channels into one (mono) or two: a stereo
// source as it is, more channels by turns onto left and right (libsndfile
// gives no channel map for most formats), each side their mean.
void append_mixed(Decoded& sound, const double* frames, sf_count_t count, int channels) {
    for (sf_count_t f = 0; f < count; ++f) {
        const double* frame = frames + f * channels;
        if (channels == 1) {
            // `right` stays empty, which is what Decoded::mono() goes by.
            sound.left.push_back(frame[0]);
            continue;
        }
        double left = 0, right = 0;
        for (int c = 0; c < channels; ++c) (c % 2 == 0 ? left : right) += frame[c];
        // With an odd count the left side has one channel more: of five, 0, 2 and 4 go left and
        // are divided by 3, while 1 and 3 go right and are divided by 2. The mean keeps a
        // full-scale source within ±1.
        sound.left.push_back(left / ((channels + 1) / 2));
        sound.right.push_back(right / (channels / 2));
    }
}

}  // namespace

std::string quoted(const std::string& path) { return "\xe2\x80\x9c" + shown(path) + "\xe2\x80\x9d"; }

Decoding decode(const std::string& path) {
    struct stat status {};
    // The kind of file is settled before open(), since opening a pipe for reading can block until
    // something writes to it.
    if (::stat(path.c_str(), &status) != 0)
        return refused(
            path, errno == ENOENT ? "does not exist." : std::string("cannot be read: ") + std::strerror(errno) + ".");
    if (S_ISDIR(status.st_mode)) return refused(path, "is a folder, not a sound file.");
    if (!S_ISREG(status.st_mode)) return refused(path, "is not a file of sound but a device, pipe or socket.");
    if (status.st_size == 0) return refused(path, "is empty.");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refused(path, std::string("cannot be read: ") + std::strerror(errno) + ".");

    SF_INFO info{};
    File file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE), sf_close);
    if (!file) {
        ::close(fd);  // libsndfile closes it only once it has opened the file
        // With no handle to ask, a null argument gets the error of the failed open.
        const int error = sf_error(nullptr);
        if (error == SF_ERR_UNRECOGNISED_FORMAT)
            return refused(path, std::string("is not a sound file the board can read (") + kFormats + ").");
        return refused(path,
                       std::string("is damaged or in a form the board cannot read (") + sf_error_number(error) + ").");
    }
    // The divisions by the rate and the buffer size further down rely on both being positive.
    if (info.samplerate <= 0 || info.channels <= 0)
        return refused(path, "is damaged: it gives no sample rate or channels.");
    const double longest_frames = static_cast<double>(kLongestSeconds) * info.samplerate;
    // SF_COUNT_MAX stands for a length libsndfile does not know, so it is not compared. Half a
    // second of grace is allowed: at 48000 Hz the limit is 28,800,000 frames plus 24,000.
    if (info.frames != SF_COUNT_MAX && static_cast<double>(info.frames) > longest_frames + info.samplerate * 0.5)
        return refused(path, "is " + minutes_and_seconds(static_cast<double>(info.frames) / info.samplerate) +
                                 " long: a button takes sounds of up to 10 minutes.");

    Decoding out{true, {}, {}};
    out.sound.rate = info.samplerate;
    try {
        if (info.frames != SF_COUNT_MAX && info.frames > 0) {
            out.sound.left.reserve(static_cast<std::size_t>(info.frames));
            if (info.channels > 1) out.sound.right.reserve(static_cast<std::size_t>(info.frames));
        }
        // sf_readf_double counts in frames, so the buffer needs room for kChunkFrames times the
        // channels.
        std::vector<double> chunk(static_cast<std::size_t>(kChunkFrames * info.channels));
        for (;;) {
            const sf_count_t got = sf_readf_double(file.get(), chunk.data(), kChunkFrames);
            if (got <= 0) break;
            append_mixed(out.sound, chunk.data(), got, info.channels);
            // Checked again on the frames really decoded, because the header's length may be
            // unknown or too small; this also bounds the memory taken.
            if (static_cast<double>(out.sound.left.size()) > longest_frames + info.samplerate * 0.5)
                return refused(path, "is longer than 10 minutes: a button takes sounds of up to 10 minutes.");
        }
    } catch (const std::bad_alloc&) {
        return refused(path, "is too large for the memory the board has to spare.");
    }
    // The loop ends alike at the end of the file and on a read error; only the handle's error
    // state tells them apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        std::string why = sf_strerror(file.get());
        while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
        return refused(path, "is damaged (" + why + ").");
    }
    if (out.sound.left.empty()) return refused(path, "holds no sound.");
    // A file that ends before the length its header gives was cut short
    // (an interrupted download, a copy that ran out of room).
    if (info.frames != SF_COUNT_MAX &&
        static_cast<double>(out.sound.left.size()) < 0.98 * static_cast<double>(info.frames))
        return refused(path, "is cut short: it ends at " + minutes_and_seconds(out.sound.seconds()) + " of the " +
                                 minutes_and_seconds(static_cast<double>(info.frames) / info.samplerate) +
                                 " it claims.");
    return out;
}

}  // namespace own_sounds
