# SPDX-License-Identifier: MIT
# 32-bit x86 Linux, with Debian's g++-i686-linux-gnu. The programs run natively
# on an x86-64 kernel: not under qemu-i386, which would hide faults of 32-bit
# file offsets.
#   cmake -S . -B build-i686-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TEVRIN_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# A 64-bit host has no 32-bit C library of its own: the programs name the
# cross toolchain's loader and libraries by their absolute paths.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
