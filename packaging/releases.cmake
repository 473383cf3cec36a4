# The releases, newest first, with their dates and notes: the AppStream
# metadata's release notes and the Debian changelog are both made from
# here (packaging/CMakeLists.txt). The newest is the project's version.
# Each note fits one line of the changelog (at most 74 characters) and
# holds no semicolon, which would split it in two.
set(SFX_RELEASES 1.2)

set(SFX_RELEASE_1.2_DATE 2026-12-18)
set(SFX_RELEASE_1.2_NOTES
  "86 sound effects built in, played at once at a click, heard together"
  "Plays through PulseAudio or PipeWire, the stop button silences them all"
  "--help and --version, and one readable line where no display answers"
  "--play N, --stop and --list reach the running board over the session bus"
  "Debian package: desktop entry, icons, AppStream metadata, manual page")
