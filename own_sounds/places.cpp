/*
 * Works out the two sfxboard folders afresh from the environment at each call and creates a folder
 * path piece by piece. No state is kept. An empty path means no home was found, and make_folder
 * turns it into a reason for the user.
 */
#include "own_sounds/places.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace own_sounds {

namespace {

std::string base_folder(const char* variable, const char* under_home) {
    const char* named = std::getenv(variable);
    if (named != nullptr && named[0] == '/') return named;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + under_home;
}

}  // namespace

std::string config_folder() {
    const std::string base = base_folder("XDG_CONFIG_HOME", "/.config");
    return base.empty() ? base : base + "/sfxboard";
}

std::string data_folder() {
    const std::string base = base_folder("XDG_DATA_HOME", "/.local/share");
    return base.empty() ? base : base + "/sfxboard";
}

std::string make_folder(const std::string& folder) {
    if (folder.empty()) return "there is no home folder (HOME is not set)";
    // Starting at 1 skips the root slash: /a/b tries /a, then /a/b, where npos makes substr take
    // everything.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make the folder " + part + ": " + std::strerror(errno);
        if (slash == std::string::npos) break;
    }
    // EEXIST is returned for a plain file too, so the type is checked last.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return folder + " is not a folder";
    return {};
}

}  // namespace own_sounds
