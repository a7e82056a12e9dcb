# SPDX-License-Identifier: MIT
# Install rules and the CMake package for find_package(tevrin), in three
# components that the Debian packages follow (cmake/packages.cmake): the tool
# (`tool`), the shared library (`runtime`), and what building against the
# library takes (`development`). The version comes from project() alone.

include(CMakePackageConfigHelpers)

set(TEVRIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tevrin)

# Compresses a file of the build tree as Debian wants it (gzip -9n: no name,
# no time stamp, so the same bytes every build) into <file>.gz, built by default.
find_program(GZIP gzip)
function(tevrin_gzip file)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${GZIP} -9nkf ${file}
    DEPENDS ${file}
    COMMENT "Compressing ${name}")
  add_custom_target(gzip_${name} ALL DEPENDS ${file}.gz)
endfunction()

if(TARGET tevrin)
  install(TARGETS tevrin tevrin-vet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  foreach(page tevrin.1 tevrin-vet.1)
    if(GZIP)
      tevrin_gzip(${PROJECT_BINARY_DIR}/${page})
      install(FILES ${PROJECT_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    else()
      install(FILES ${PROJECT_BINARY_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    endif()
  endforeach()
endif()

install(TARGETS tevrin_shared tevrin_static EXPORT tevrinTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
)
install(FILES ${PROJECT_SOURCE_DIR}/include/tevrin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${TEVRIN_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tevrin COMPONENT development)
install(EXPORT tevrinTargets NAMESPACE tevrin:: DESTINATION ${TEVRIN_CMAKE_DIR} COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tevrinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tevrinConfig.cmake INSTALL_DESTINATION ${TEVRIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tevrinConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tevrinConfig.cmake ${PROJECT_BINARY_DIR}/tevrinConfigVersion.cmake
  DESTINATION ${TEVRIN_CMAKE_DIR} COMPONENT development)

# tevrin.pc names the prefix it is installed under, which `cmake --install
# --prefix` and the packages choose only when installing: the prefix is
# written in then, the rest now.
set(TEVRIN_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tevrin.pc.in ${PROJECT_BINARY_DIR}/tevrin.pc.in @ONLY)
install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/tevrin.pc.in\" \"${PROJECT_BINARY_DIR}/tevrin.pc\" @ONLY)"
  COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/tevrin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

include(${PROJECT_SOURCE_DIR}/cmake/packages.cmake)
