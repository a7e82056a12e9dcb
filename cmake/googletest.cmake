# SPDX-License-Identifier: MIT
# GoogleTest for the tests: Debian's build for the host, or, when
# cross-compiling, Debian's source copy built with the target's compiler.
set(TEVRIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest's source tree, built along when cross-compiling")

if(CMAKE_CROSSCOMPILING)
  if(EXISTS ${TEVRIN_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TEVRIN_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Someone else's code: its warnings are not ours to fail on.
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    target_compile_options(gtest PRIVATE -Wno-error)
    target_compile_options(gtest_main PRIVATE -Wno-error)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()
else()
  find_package(GTest QUIET)
endif()
