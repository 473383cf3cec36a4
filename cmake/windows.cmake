# The Windows build, included by the top CMakeLists.txt in a cross build
# (cmake/mingw-w64.cmake). The board, the clip bank and the player are the
# same sources as on Linux; only the audio backend (WINMM), the GUI runtime
# (gui/win32/) and a few system calls differ. What is generated at build time
# comes from a native build of the same tree, SFX_HOST_BUILD: the clip bank
# (its target sfx_clips' bank.bin) and the window icon (icons/sfxboard.ico).
set(SFX_HOST_BUILD "" CACHE PATH "Absolute path of a native build directory of this tree")
if(NOT IS_ABSOLUTE "${SFX_HOST_BUILD}" OR NOT EXISTS "${SFX_HOST_BUILD}/CMakeCache.txt")
  message(FATAL_ERROR "SFX_HOST_BUILD is \"${SFX_HOST_BUILD}\": give the absolute path of a native "
                      "build directory, e.g. -DSFX_HOST_BUILD=$PWD/build")
endif()
set(SFX_CLIP_BANK_FILE ${SFX_HOST_BUILD}/clips/bank.bin)
if(NOT EXISTS ${SFX_CLIP_BANK_FILE})
  message(FATAL_ERROR "${SFX_CLIP_BANK_FILE} is missing: build it first with "
                      "cmake --build ${SFX_HOST_BUILD} --target sfx_clips")
endif()
set(SFX_APP_ICON_FILE ${SFX_HOST_BUILD}/icons/sfxboard.ico)
if(NOT EXISTS ${SFX_APP_ICON_FILE})
  message(FATAL_ERROR "${SFX_APP_ICON_FILE} is missing: build it first with "
                      "cmake --build ${SFX_HOST_BUILD} --target sfx_icons")
endif()

find_package(Threads REQUIRED)
# std::counting_semaphore on POSIX semaphores (winpthreads' sem_t): libstdc++
# 12's default one for Windows, on its shared pool of atomic waiters, lost
# wake-ups here. A feeder then waited for ever for its start signal (the
# play command's set-up loop under Wine hung in 2 of 4 runs). The headers
# are the whole implementation, so one definition for the whole build is enough.
add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)

add_subdirectory(audio)
add_subdirectory(player)
add_subdirectory(clips)
# The window: its types and text (window_model/), its description (board/)
# over the Win32 runtime (gui/win32/), and the remote control (remote/).
add_subdirectory(window_model)
add_subdirectory(gui)
add_subdirectory(board)
add_subdirectory(remote)
# The program, at the top of the build directory: sfxboard.exe.
add_subdirectory(app)

# The player's tests and the WINMM backend heard on the test server, run
# under Wine by tests/windows/run_tests.sh, and the benchmarks under Wine
# (bench/run-wine-benchmarks runs them).
if(BUILD_TESTING)
  enable_testing()
  add_subdirectory(tests/windows)
  add_subdirectory(bench/windows)
endif()
