# SPDX-License-Identifier: MIT
# Built on its own, tevrin builds everything; added to another project with
# add_subdirectory(), it builds only the libraries (tevrin::tevrin and
# tevrin::tevrin_static), needs no GoogleTest, and adds no install rules,
# unless these options ask for them.
string(COMPARE EQUAL "${CMAKE_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}" TEVRIN_TOP_LEVEL)

option(TEVRIN_BUILD_TOOL "Build the tevrin tool and its manual page" ${TEVRIN_TOP_LEVEL})
option(TEVRIN_BUILD_TESTS "Build the tests (needs GoogleTest and the tool)" ${TEVRIN_TOP_LEVEL})
option(TEVRIN_INSTALL "Add the install rules and the packages" ${TEVRIN_TOP_LEVEL})

if(TEVRIN_BUILD_TESTS AND NOT TEVRIN_BUILD_TOOL)
  message(STATUS "tevrin: the tests run the tool, so it is built as well")
  set(TEVRIN_BUILD_TOOL ON)
endif()
