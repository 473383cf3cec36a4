# Cross build for 64-bit Windows with MinGW-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DSFX_HOST_BUILD=<absolute path of a native build directory>
# The "-posix" compilers: the plain ones have no std::thread. The runtime is
# linked in statically, so the .exe needs nothing beyond Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(sfx_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${sfx_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${sfx_mingw_prefix}-g++-posix)
set(CMAKE_ASM_COMPILER ${sfx_mingw_prefix}-gcc-posix)
set(CMAKE_RC_COMPILER ${sfx_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${sfx_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests of the cross build run under Wine (ctest prefixes their command with it).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
