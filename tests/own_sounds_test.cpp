// The buttons' own sounds without a board (own_sounds/): every format the
// board takes comes out at the bank's loudness under its true-peak ceiling,
// from a quiet and a loud source; every bad input is refused with a sentence
// that names the file; the settings keep every name as given, a damaged
// settings file is set aside, and a full or read-only folder leaves the
// previous state as it was. Fixtures are made here with libsndfile.
#include "own_sounds/decoding.h"
#include "own_sounds/own_sounds.h"
#include "own_sounds/settings_file.h"
#include "own_sounds/shown_names.h"
#include "support/sound_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A home of the test's own: the XDG folders point into it.
class OwnSounds : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/sfx-own-sounds.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        home_ = dir;
        ::chmod(dir, 0755);  // a lesser user reads its fixtures too
        setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    }
    void TearDown() override {
        for (const std::string& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::permissions(home_, fs::perms::owner_all, ignored);
        fs::remove_all(home_, ignored);
    }

    std::string file(const std::string& name) const { return home_ + "/" + name; }
    std::string sound(const std::string& name, const test::SoundFormat& format, const test::SoundShape& shape) {
        const std::string path = file(name + format.extension);
        EXPECT_TRUE(test::write_sound(path, format, shape)) << format.name;
        return path;
    }
    static std::string text_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::size_t files_in(const std::string& folder) {
        std::error_code ignored;
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
    // A tmpfs of `bytes` at `folder`, read-only if asked; false where this
    // process may not mount (not root).
    bool mount_tmpfs(const std::string& folder, std::size_t bytes, bool read_only) {
        fs::create_directories(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) != 0) return false;
        mounts_.push_back(folder);
        return true;
    }

    std::string home_;
    std::vector<std::string> mounts_;
};

// Each format from a quiet (-30 LUFS) and a loud, peaky (-6 LUFS) source:
// the copy sits at -16 LUFS within a fraction of a LU, its true peak at most
// -1 dBTP, in at most two channels at the board's rate.
TEST_F(OwnSounds, EveryFormatComesOutAtTheBanksLoudness) {
    struct Case {
        const test::SoundFormat& format;
        test::SoundShape shape;
    };
    const Case cases[] = {
        {test::kWav16, {.seconds = 2, .lufs = -30, .rate = 44100, .channels = 1}},
        {test::kWavFloat, {.seconds = 2, .lufs = -6, .rate = 22050, .channels = 2, .peaky = true}},
        {test::kFlac, {.seconds = 3, .lufs = -30, .rate = 48000, .channels = 2}},
        {test::kFlac, {.seconds = 2, .lufs = -6, .rate = 48000, .channels = 6}},
        {test::kVorbis, {.seconds = 3, .lufs = -30}},
        {test::kVorbis, {.seconds = 3, .lufs = -6, .peaky = true}},
        {test::kOpus, {.seconds = 3, .lufs = -30}},
        {test::kMp3, {.seconds = 3, .lufs = -30, .rate = 44100}},
        {test::kMp3, {.seconds = 3, .lufs = -6, .rate = 44100, .peaky = true}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string source = sound("source" + std::to_string(n++), c.format, c.shape);
        const std::string what = std::string(c.format.name) + " at " + std::to_string(c.shape.lufs) + " LUFS";
        const own_sounds::Change change = own_sounds::assign(12, source);
        ASSERT_TRUE(change.ok) << what << ": " << change.refusal;
        const own_sounds::Assignment& a = change.assignments.at(12);
        EXPECT_EQ(a.original, source);
        EXPECT_NEAR(a.seconds, c.shape.seconds, 0.1) << what;
        const test::Heard copy = test::heard_in(own_sounds::copy_path(a));
        ASSERT_TRUE(copy.ok) << what;
        EXPECT_EQ(copy.rate, loudness::kPlayingRate) << what;
        EXPECT_EQ(copy.channels, c.shape.channels == 1 ? 1 : 2) << what;
        EXPECT_NEAR(copy.level.integrated, loudness::kTargetLoudness, 0.3) << what;
        EXPECT_LE(copy.level.true_peak, loudness::kTruePeakCeiling) << what;
    }
    // Each new sound for the button replaced the copy before it.
    EXPECT_EQ(files_in(own_sounds::copies_folder()), 1u);
}

// Every bad input: refused with one sentence that names the file and says
// why; the button keeps what it had, and nothing is left in the folders.
TEST_F(OwnSounds, BadFilesAreRefusedSayingWhy) {
    const own_sounds::Change first = own_sounds::assign(12, sound("kept", test::kFlac, {.seconds = 1}));
    ASSERT_TRUE(first.ok) << first.refusal;
    const std::string settings = text_of(own_sounds::settings_path());

    std::ofstream(file("notes.wav")) << "these are notes, not a sound\n";
    const std::string flac = sound("whole", test::kFlac, {.seconds = 4});
    fs::copy_file(flac, file("cut.flac"));
    fs::resize_file(file("cut.flac"), fs::file_size(flac) / 2);
    std::ofstream(file("empty.wav")).close();
    sound("long", test::kFlac, {.seconds = 11 * 60, .rate = 8000, .channels = 1});
    fs::create_directory(file("folder.wav"));
    const std::string locked = sound("locked", test::kWav16, {.seconds = 1});
    ::chmod(locked.c_str(), 0);

    const struct {
        std::string file;
        std::string says;
    } refusals[] = {
        {file("notes.wav"), "is not a sound file the board can read"},
        {file("cut.flac"), "is damaged"},
        {file("empty.wav"), "is empty."},
        {file("long.flac"), "is 11 min 0 s long: a button takes sounds of up to 10 minutes."},
        {file("folder.wav"), "is a folder, not a sound file."},
        {file("missing.ogg"), "does not exist."},
        {locked, "cannot be read: Permission denied."},
    };
    for (const auto& r : refusals) {
        // Root reads every file: the unreadable one is tried as nobody.
        const bool as_nobody = r.file == locked && geteuid() == 0;
        if (as_nobody) {
            ASSERT_EQ(seteuid(65534), 0);
        }
        const own_sounds::Decoding decoding = own_sounds::decode(r.file);
        if (as_nobody) {
            ASSERT_EQ(seteuid(0), 0);
        }
        EXPECT_FALSE(decoding.ok) << r.file;
        EXPECT_EQ(decoding.refusal.rfind(own_sounds::quoted(r.file) + " ", 0), 0u) << decoding.refusal;
        EXPECT_NE(decoding.refusal.find(r.says), std::string::npos) << decoding.refusal;
        if (r.file == locked) continue;
        const own_sounds::Change change = own_sounds::assign(12, r.file);
        EXPECT_FALSE(change.ok) << r.file;
        EXPECT_EQ(change.refusal, decoding.refusal);
    }
    EXPECT_EQ(text_of(own_sounds::settings_path()), settings);
    EXPECT_EQ(files_in(own_sounds::copies_folder()), 1u);
    EXPECT_TRUE(own_sounds::copy_present(first.assignments.at(12)));
}

// A name with blanks, Chinese and bytes that are not UTF-8 (and a tab, a
// line break and a % besides) is kept byte for byte, shown with U+FFFD for
// each stray byte, and its caption is the name without folder or extension.
TEST_F(OwnSounds, EveryNameIsKeptAsGiven) {
    const std::string name = "我的 笑声 \xff\xfe\t%41\n.ogg";
    const std::string path = file(name.substr(0, name.size() - 4));
    ASSERT_TRUE(test::write_sound(path + ".ogg", test::kVorbis, {.seconds = 1}));
    const own_sounds::Change change = own_sounds::assign(70, path + ".ogg");
    ASSERT_TRUE(change.ok) << change.refusal;
    const own_sounds::Loaded loaded = own_sounds::load();
    EXPECT_TRUE(loaded.trouble.empty()) << loaded.trouble;
    ASSERT_TRUE(loaded.assignments.contains(70));
    EXPECT_EQ(loaded.assignments.at(70).original, path + ".ogg");
    EXPECT_EQ(own_sounds::caption_of(path + ".ogg"), "我的 笑声 \xef\xbf\xbd\xef\xbf\xbd\t%41\n");
    EXPECT_EQ(own_sounds::caption_of("/music/.hidden"), ".hidden");
    EXPECT_EQ(own_sounds::caption_of("a.b.mp3"), "a.b");
}

// A settings file that is not one is set aside under a new name beside it,
// never deleted, with one sentence that says so; the board then starts with
// none, and the next change writes a good one.
TEST_F(OwnSounds, ADamagedSettingsFileIsSetAside) {
    fs::create_directories(home_ + "/config/sfxboard");
    const std::string cases[] = {
        "garbage\x01\x02",
        "sfxboard own sounds 1\n7\tbutton-7-0123456789abcdef.wav\t1.000\t/a.ogg\n",  // 按钮7 plays no clip
        "sfxboard own sounds 1\n12\t../../.bashrc\t1.000\t/a.ogg\n",                 // no copy name of ours
        "sfxboard own sounds 1\n12\tbutton-12-0123456789abcdef.wav\t1.000\t/a.ogg",  // cut short
        "sfxboard own sounds 2\n",
    };
    for (const std::string& text : cases) {
        std::ofstream(own_sounds::settings_path(), std::ios::binary) << text;
        const own_sounds::Loaded loaded = own_sounds::load();
        EXPECT_TRUE(loaded.assignments.empty()) << text;
        EXPECT_NE(loaded.trouble.find("could not be read"), std::string::npos) << text;
        EXPECT_NE(loaded.trouble.find("set aside as"), std::string::npos) << loaded.trouble;
        EXPECT_FALSE(fs::exists(own_sounds::settings_path()));
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(home_ + "/config/sfxboard"))
            if (entry.path().filename().string().starts_with("own-sounds.unreadable-") &&
                text_of(entry.path()) == text) {
                kept = true;
                fs::remove(entry.path());
            }
        EXPECT_TRUE(kept) << text;
    }
    EXPECT_TRUE(own_sounds::assign(12, sound("new", test::kFlac, {.seconds = 1})).ok);
    EXPECT_TRUE(own_sounds::load().trouble.empty());
}

// Restore takes the button back to its clip and deletes its copy; the
// original may be gone by then, the copy still plays until then.
TEST_F(OwnSounds, RestoreDeletesTheCopyAndLeavesTheOriginal) {
    const std::string original = sound("original", test::kVorbis, {.seconds = 1});
    const own_sounds::Change change = own_sounds::assign(3, original);
    ASSERT_TRUE(change.ok);
    fs::remove(original);
    EXPECT_TRUE(own_sounds::copy_present(own_sounds::load().assignments.at(3)));
    const own_sounds::Change restored = own_sounds::restore(3);
    ASSERT_TRUE(restored.ok) << restored.refusal;
    EXPECT_TRUE(restored.assignments.empty());
    EXPECT_FALSE(own_sounds::copy_present(change.assignments.at(3)));
    EXPECT_TRUE(own_sounds::restore(3).ok) << "a button on its clip already";
}

// Two changes at once, as two boards (or a board and a command) make them:
// each reads the settings afresh under the lock, so both are kept.
TEST_F(OwnSounds, TwoChangesAtOnceAreBothKept) {
    const std::string a = sound("a", test::kWav16, {.seconds = 1}), b = sound("b", test::kWav16, {.seconds = 1});
    for (int round = 0; round < 5; ++round) {
        own_sounds::Change first, second;
        std::thread one([&] { first = own_sounds::assign(20 + round, a); });
        std::thread two([&] { second = own_sounds::assign(40 + round, b); });
        one.join();
        two.join();
        ASSERT_TRUE(first.ok && second.ok) << first.refusal << second.refusal;
    }
    const own_sounds::Loaded loaded = own_sounds::load();
    EXPECT_EQ(loaded.assignments.size(), 10u);
    for (const auto& [button, assignment] : loaded.assignments) EXPECT_TRUE(own_sounds::copy_present(assignment));
    EXPECT_EQ(files_in(own_sounds::copies_folder()), 10u);
}

// A data folder with no room left, and a settings folder that cannot be
// written: the change is refused saying why, and what the user had stays:
// the settings byte for byte, the earlier copy, and no half-written file.
TEST_F(OwnSounds, AFullOrReadOnlyFolderKeepsThePreviousState) {
    const std::string data = home_ + "/data/sfxboard", config = home_ + "/config/sfxboard";
    if (!mount_tmpfs(data, 512 * 1024, false) || !mount_tmpfs(config, 64 * 1024, false))
        GTEST_SKIP() << "this test mounts small tmpfs folders, which only root may (not root here)";
    const own_sounds::Change first =
        own_sounds::assign(12, sound("small", test::kWav16, {.seconds = 1, .channels = 1}));
    ASSERT_TRUE(first.ok) << first.refusal;
    const std::string settings = text_of(own_sounds::settings_path());

    const own_sounds::Change full = own_sounds::assign(12, sound("large", test::kFlac, {.seconds = 10}));
    EXPECT_FALSE(full.ok);
    EXPECT_NE(full.refusal.find("No space left on device"), std::string::npos) << full.refusal;
    EXPECT_EQ(text_of(own_sounds::settings_path()), settings);
    EXPECT_EQ(files_in(data), 1u) << "the earlier copy alone";

    ASSERT_EQ(::mount(nullptr, config.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const own_sounds::Change read_only =
        own_sounds::assign(13, sound("another", test::kWav16, {.seconds = 1, .channels = 1}));
    EXPECT_FALSE(read_only.ok);
    EXPECT_NE(read_only.refusal.find("Read-only file system"), std::string::npos) << read_only.refusal;
    EXPECT_NE(read_only.refusal.find("every button keeps what it had"), std::string::npos) << read_only.refusal;
    EXPECT_EQ(text_of(own_sounds::settings_path()), settings);
    EXPECT_EQ(files_in(data), 1u) << "the copy made for the change that failed is gone again";
    EXPECT_FALSE(own_sounds::restore(12).ok);
    EXPECT_TRUE(own_sounds::copy_present(first.assignments.at(12)));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Mounts made here stay in a mount namespace of the test's own, so none
    // outlives it, even if it is killed.
    if (geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return RUN_ALL_TESTS();
}
