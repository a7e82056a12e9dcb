# SPDX-License-Identifier: MIT
# The Windows build ships as a .zip for users and developers alike:
# tevrin.exe and tevrin-vet.exe; the library, tevrin.dll, with MinGW's import
# library (libtevrin.dll.a), an import library for Microsoft's linker
# (tevrin.lib, made by dlltool from tevrin.def, which lists the exported
# functions and ships too) and the headers; LICENSE, the README, and the manual
# pages as plain text (rendered here, on the build machine, by groff).

install(TARGETS tevrin tevrin-vet RUNTIME DESTINATION .)
install(TARGETS tevrin_shared RUNTIME DESTINATION . ARCHIVE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/include/tevrin.h DESTINATION include)
install(FILES ${TEVRIN_PUBLIC_HEADERS} DESTINATION include/tevrin)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

# tevrin.def: the functions tevrin.h declares, which are what the DLL exports.
file(READ ${PROJECT_SOURCE_DIR}/include/tevrin.h TEVRIN_HEADER)
string(REGEX MATCHALL "tevrin_[a-z_]+\\(" TEVRIN_FUNCTIONS "${TEVRIN_HEADER}")
list(TRANSFORM TEVRIN_FUNCTIONS REPLACE "\\($" "")
list(REMOVE_DUPLICATES TEVRIN_FUNCTIONS)
list(SORT TEVRIN_FUNCTIONS)
list(JOIN TEVRIN_FUNCTIONS "\n    " TEVRIN_EXPORTS)
file(WRITE ${PROJECT_BINARY_DIR}/tevrin.def "LIBRARY tevrin.dll\nEXPORTS\n    ${TEVRIN_EXPORTS}\n")
install(FILES ${PROJECT_BINARY_DIR}/tevrin.def DESTINATION .)

find_program(TEVRIN_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool x86_64-w64-mingw32-dlltool dlltool)
if(TEVRIN_DLLTOOL)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/tevrin.lib
    COMMAND ${TEVRIN_DLLTOOL} -m i386:x86-64 -d ${PROJECT_BINARY_DIR}/tevrin.def -D tevrin.dll
      -l ${PROJECT_BINARY_DIR}/tevrin.lib
    DEPENDS ${PROJECT_BINARY_DIR}/tevrin.def
    COMMENT "Making tevrin.lib, the import library for Microsoft's linker")
  add_custom_target(msvc_import_library ALL DEPENDS ${PROJECT_BINARY_DIR}/tevrin.lib)
  install(FILES ${PROJECT_BINARY_DIR}/tevrin.lib DESTINATION .)
else()
  message(STATUS "dlltool not found (Debian: binutils-mingw-w64-x86-64): the .zip has no tevrin.lib")
endif()

find_program(TEVRIN_GROFF groff)
if(TEVRIN_GROFF)
  foreach(page tevrin tevrin-vet)
    # -P-cbou: no escape sequences, no overstriking: plain text.
    execute_process(COMMAND ${TEVRIN_GROFF} -man -Tascii -P-cbou ${PROJECT_BINARY_DIR}/${page}.1
      OUTPUT_FILE ${PROJECT_BINARY_DIR}/${page}.txt COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${PROJECT_BINARY_DIR}/${page}.txt DESTINATION .)
  endforeach()
else()
  message(STATUS "groff not found (Debian: groff-base): the .zip has no manual pages")
endif()

set(CPACK_PACKAGE_NAME tevrin)
set(CPACK_PACKAGE_VENDOR "tevrin developers")
set(CPACK_PACKAGE_FILE_NAME tevrin-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(${PROJECT_SOURCE_DIR}/cmake/source_package.cmake)
include(CPack)
