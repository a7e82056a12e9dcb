# SPDX-License-Identifier: MIT
# The Windows build ships as a .zip: tevrin.exe, tevrin-vet.exe, the README,
# and the manual pages as plain text (rendered here, on the build machine, by groff).

install(TARGETS tevrin tevrin-vet RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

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
include(CPack)
