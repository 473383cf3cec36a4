// What assistive technology sees of the program under test: the objects
// AT-SPI publishes, read through tests/support/atspi_probe.py (pyatspi on the real
// accessibility bus, which tests/support/accessibility_bus.sh provides), kept
// running for the test and asked one command at a time.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test {

// One object as AT-SPI has it.
struct AccessibleObject {
    int depth = 0;
    std::string role, name, description, text, states;
    bool has(const std::string& state) const {
        return ("," + states + ",").find("," + state + ",") != std::string::npos;
    }
};

class AccessibilityProbe {
public:
    explicit AccessibilityProbe(const std::string& application) {
        int to_probe[2], from_probe[2];
        if (pipe(to_probe) != 0 || pipe(from_probe) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_probe[0], 0);
            dup2(from_probe[1], 1);
            close(to_probe[1]);
            close(from_probe[0]);
            execl("/usr/bin/python3", "python3", SFX_ATSPI_PROBE, application.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_probe[0]);
        close(from_probe[1]);
        commands_ = fdopen(to_probe[1], "w");
        answers_ = fdopen(from_probe[0], "r");
    }
    ~AccessibilityProbe() {
        if (commands_) fclose(commands_);  // the probe ends at the end of its input
        if (answers_) fclose(answers_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    AccessibilityProbe(const AccessibilityProbe&) = delete;
    AccessibilityProbe& operator=(const AccessibilityProbe&) = delete;

    // Every object of the application's windows, parents before children.
    std::vector<AccessibleObject> tree() { return ask("tree"); }
    // The object with the keyboard focus, if one has it.
    std::optional<AccessibleObject> focus() {
        const std::vector<AccessibleObject> focused = ask("focus");
        if (focused.empty()) return std::nullopt;
        return focused.front();
    }
    // The name of the focused object once it is `name` (AT-SPI hears of a
    // focus change a moment after the key), or whatever it is after a few
    // seconds.
    std::string focus_becomes(const std::string& name) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::string seen;
        while (true) {
            const std::optional<AccessibleObject> focused = focus();
            seen = focused ? focused->name : "(nothing)";
            if (seen == name || std::chrono::steady_clock::now() > end) return seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

private:
    std::vector<AccessibleObject> ask(const char* command) {
        std::vector<AccessibleObject> objects;
        if (!commands_ || !answers_) return objects;
        std::fprintf(commands_, "%s\n", command);
        std::fflush(commands_);
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, answers_)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (line == "end") break;
            std::istringstream fields(line);
            AccessibleObject object;
            std::string depth;
            std::getline(fields, depth, '\t');
            if (depth == "error") continue;
            object.depth = std::stoi(depth);
            std::getline(fields, object.role, '\t');
            std::getline(fields, object.name, '\t');
            std::getline(fields, object.description, '\t');
            std::getline(fields, object.text, '\t');
            std::getline(fields, object.states, '\t');
            objects.push_back(object);
        }
        return objects;
    }

    pid_t pid_ = -1;
    FILE* commands_ = nullptr;
    FILE* answers_ = nullptr;
};

}  // namespace test
