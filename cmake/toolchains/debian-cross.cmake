# SPDX-License-Identifier: MIT
# What the toolchain files beside this one share: Debian's cross compilers,
# named after the target's triplet, and the target's tree as the only place to
# find its libraries and headers (programs still come from the host).
# Set CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR and TEVRIN_TRIPLET (and
# TEVRIN_COMPILER_SUFFIX, if the compilers have one) before including it.
set(CMAKE_C_COMPILER ${TEVRIN_TRIPLET}-gcc${TEVRIN_COMPILER_SUFFIX})
set(CMAKE_CXX_COMPILER ${TEVRIN_TRIPLET}-g++${TEVRIN_COMPILER_SUFFIX})

set(CMAKE_FIND_ROOT_PATH /usr/${TEVRIN_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
