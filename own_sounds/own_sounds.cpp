/*
 * Keeps the table of which button plays which sound copy, in a settings file beside a folder of
 * copies. assign() and restore() both go through changed_settings(), which locks, reads the table
 * afresh, applies their edit and writes it back, handing out the assignment that was displaced.
 * Copies are deleted after the lock is released, and which one goes depends on whether the save
 * succeeded.
 */
#include "own_sounds/own_sounds.h"

#include "own_sounds/places.h"
#include "own_sounds/sound_copy.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace own_sounds {

namespace {

// The lock over a read-change-write of the settings: held from a successful
// take until it goes.
class SettingsLock {
public:
    SettingsLock() {
        if (why_ = make_folder(config_folder()); !why_.empty()) return;
        const std::string path = config_folder() + "/own-sounds.lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            why_ = "cannot open " + path + ": " + std::strerror(errno);
            return;
        }
        // Waits until any other holder lets go; a signal can interrupt the wait, which is then
        // simply resumed.
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) {
                why_ = "cannot lock " + path + ": " + std::strerror(errno);
                return;
            }
    }
    ~SettingsLock() {
        // Closing the descriptor also releases the flock, so the lock file itself can stay where
        // it is.
        if (fd_ >= 0) ::close(fd_);
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    const std::string& why_not() const { return why_; }

private:
    int fd_ = -1;
    std::string why_;
};

Change not_saved(const std::string& why) {
    return {false, "The board could not save its settings (" + why + "), so every button keeps what it had.", {}};
}

// Under the lock: the settings now, with `change` made to them, written back.
template <typename Edit>
Change changed_settings(Edit edit, std::optional<Assignment>& replaced) {
    // Held until the function returns, so no other change made through this lock can fall between
    // the read and the write and be lost.
    const SettingsLock lock;
    if (!lock.why_not().empty()) return not_saved(lock.why_not());
    Change out{true, {}, read_settings(settings_path()).assignments};
    replaced = edit(out.assignments);
    if (const std::string why = write_settings(settings_path(), out.assignments); !why.empty())
        return not_saved(settings_path() + ": " + why);
    return out;
}

void remove_copy(const std::optional<Assignment>& gone) {
    // The result is ignored: a copy that cannot be deleted does not undo a change already saved.
    if (gone) ::unlink(copy_path(*gone).c_str());
}

}  // namespace

std::string settings_path() { return config_folder() + "/own-sounds"; }

std::string copies_folder() { return data_folder(); }

std::string copy_path(const Assignment& a) { return copies_folder() + "/" + a.copy; }

bool copy_present(const Assignment& a) {
    struct stat status {};
    // A missing file, a folder or a failing stat all count as not present.
    return ::stat(copy_path(a).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Loaded load() {
    ReadSettings read = read_settings(settings_path());
    return {std::move(read.assignments), std::move(read.trouble)};
}

Change assign(int button, const std::string& source) {
    // Made before the lock is taken, so other changes wait only for the settings to be rewritten,
    // not for the copying.
    const KeptCopy copy = keep_copy(source, button, copies_folder());
    if (!copy.ok) return {false, copy.refusal, {}};
    std::optional<Assignment> replaced;
    const Change out = changed_settings(
        [&](Assignments& all) {
            std::optional<Assignment> old;
            if (const auto found = all.find(button); found != all.end()) old = found->second;
            all[button] = Assignment{copy.name, copy.seconds, source};
            return old;
        },
        replaced);
    if (!out.ok) {
        // The settings were not saved with the new copy's name, so it is removed; copy_path() uses
        // the name alone, hence the blank other fields.
        remove_copy(Assignment{copy.name, 0, {}});
        return out;
    }
    // Waits for the save, since until then the settings on disk still name the old copy.
    remove_copy(replaced);
    return out;
}

Change restore(int button) {
    std::optional<Assignment> removed;
    const Change out = changed_settings(
        [&](Assignments& all) {
            std::optional<Assignment> old;
            // A button without an assignment changes nothing in the table: it is written back as
            // read, and no copy is removed.
            if (const auto found = all.find(button); found != all.end()) {
                old = found->second;
                all.erase(found);
            }
            return old;
        },
        removed);
    if (out.ok) remove_copy(removed);
    return out;
}

}  // namespace own_sounds
