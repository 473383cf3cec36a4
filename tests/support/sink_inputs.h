// The streams a sound server is playing, as a user's volume control sees
// them: `pactl list sink-inputs` read back into each stream's sink and
// properties. pactl is the PulseAudio client on PulseAudio and PipeWire
// alike; LC_ALL=C keeps its headings untranslated.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct SinkInput {
    std::string sink;  // the sink's name
    std::map<std::string, std::string> properties;
};

// What `pactl <arguments>` prints.
inline std::string pactl(const std::string& arguments) {
    std::string out;
    if (FILE* p = ::popen(("LC_ALL=C pactl " + arguments + " 2>/dev/null").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p)) out += line;
        ::pclose(p);
    }
    return out;
}

// Sink names by index, from `pactl list short sinks`.
inline std::map<std::string, std::string> sink_names() {
    std::map<std::string, std::string> names;
    std::istringstream lines(pactl("list short sinks"));
    for (std::string index, name, rest; lines >> index >> name && std::getline(lines, rest);) names[index] = name;
    return names;
}

// Property lines read `key = "value"`; headings have no quoted value.
inline std::vector<SinkInput> sink_inputs() {
    const std::map<std::string, std::string> sinks = sink_names();
    std::vector<SinkInput> inputs;
    std::istringstream lines(pactl("list sink-inputs"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find_first_not_of('\t');
        if (text == std::string::npos) continue;
        if (line.rfind("Sink Input #", 0) == 0) {
            inputs.emplace_back();
        } else if (inputs.empty()) {
            continue;
        } else if (line.compare(text, 6, "Sink: ") == 0) {
            const auto sink = sinks.find(line.substr(text + 6));
            inputs.back().sink = sink == sinks.end() ? "" : sink->second;
        } else if (const std::size_t equals = line.find(" = \""); equals != std::string::npos && line.back() == '"') {
            inputs.back().properties[line.substr(text, equals - text)] =
                line.substr(equals + 4, line.size() - equals - 5);
        }
    }
    return inputs;
}

// The one stream of the program whose application.id is `id`; nothing when
// it has none, or more than one.
inline std::optional<SinkInput> sink_input_of(const std::string& id) {
    std::optional<SinkInput> found;
    for (const SinkInput& input : sink_inputs()) {
        const auto property = input.properties.find("application.id");
        if (property == input.properties.end() || property->second != id) continue;
        if (found) return std::nullopt;
        found = input;
    }
    return found;
}

}  // namespace test
