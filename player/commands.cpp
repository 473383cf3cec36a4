// The play and stop commands: they turn their arguments into a request and
// pass it to the runtime host, which does the playing.
#include "player/commands.h"

#include "player/file_reading.h"
#include "player/host.h"

#include <cstring>
#include <string>
#include <vector>

namespace player {

namespace {

int play_bytes(const std::uint8_t* bytes, std::int32_t length, std::int32_t loop, Admission* admission) {
    if (!bytes || length < 1) return 0;
    PlayRequest request{bytes, length, loop, admission};
    return notify_host(kNotifyPlay, &request) != 0 ? 1 : 0;
}

int play_byte_set(const ByteSet& set, std::int32_t loop, Admission* admission) {
    if (set.block.size() < 8) return 0;
    std::int32_t length;
    std::memcpy(&length, set.block.data() + 4, sizeof length);
    if (length < 1 || static_cast<std::size_t>(length) > set.block.size() - 8) return 0;
    return play_bytes(set.block.data() + 8, length, loop, admission);
}

int play_file(const FileName& file, std::int32_t loop, Admission* admission) {
    // A NUL would cut the name short and open some other file.
    if (file.name.empty() || file.name.find('\0') != std::string_view::npos) return 0;
    std::vector<std::uint8_t> content;
    if (!read_whole_file(std::string(file.name), content)) return 0;
    return play_bytes(content.data(), static_cast<std::int32_t>(content.size()), loop, admission);
}

int play_sound(const Sound& sound, std::int32_t loop, Admission* admission) {
    if (auto* set = std::get_if<ByteSet>(&sound)) return play_byte_set(*set, loop, admission);
    if (auto* file = std::get_if<FileName>(&sound)) return play_file(*file, loop, admission);
    return 0;
}

}  // namespace

int play(const Sound& sound, std::optional<std::int32_t> loop) { return play_sound(sound, loop.value_or(0), nullptr); }

Outcome play_in_place(const Sound& sound, VoicePlace place) {
    Admission admission{std::move(place)};
    play_sound(sound, 0, &admission);
    return admission.outcome;
}

void stop() { notify_host(kNotifyStop, nullptr); }

}  // namespace player
