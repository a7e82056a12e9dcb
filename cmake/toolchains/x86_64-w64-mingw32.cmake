# SPDX-License-Identifier: MIT
# 64-bit Windows, with Debian's mingw-w64 in its posix thread model (GoogleTest
# needs std::thread); ctest runs the programs under wine64.
#   cmake -S . -B build-x86_64-w64-mingw32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TEVRIN_TRIPLET x86_64-w64-mingw32)
set(TEVRIN_COMPILER_SUFFIX -posix)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# One self-contained .exe: no MinGW runtime DLLs to ship, or to find under wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian keeps wine64 outside PATH.
find_program(TEVRIN_WINE64 NAMES wine64 PATHS /usr/lib/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TEVRIN_WINE64})
