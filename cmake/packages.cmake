# SPDX-License-Identifier: MIT
# The packages: three .deb (one per install component) and a .tar.gz of
# everything. `cpack -G DEB` in a build configured for /usr with Debian's
# build flags gives packages that lintian accepts; see the README.

set(TEVRIN_MAINTAINER "tevrin maintainers <maintainers@users.noreply.c-seed-cef34b9d.example>")

# Every Debian package carries the copyright file and the changelog in its
# documentation folder; the changelog compressed, like the manual page.
set(TEVRIN_DEB_PACKAGES runtime:libtevrin0 development:libtevrin-dev)
if(TARGET tevrin)
  list(PREPEND TEVRIN_DEB_PACKAGES tool:tevrin)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog COPYONLY)
if(GZIP)
  tevrin_gzip(${PROJECT_BINARY_DIR}/debian/changelog)
endif()
foreach(entry IN LISTS TEVRIN_DEB_PACKAGES)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME tevrin)
set(CPACK_PACKAGE_VENDOR "tevrin maintainers")
set(CPACK_PACKAGE_CONTACT "${TEVRIN_MAINTAINER}")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libtevrin0's shlibs file, so that programs linked with it depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Each description: the synopsis, then the long description.
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tevrin)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "finds wait-loop patches in Super NES ROM images
tevrin reads Super NES ROM images in the copier layout (a 512-byte header, then
the ROM data) and prints, for each image, the byte patches that take two kinds
of busy-wait loop out of its 65C816 code: branches that wait on the sound CPU's
ports, and short loops that wait for the vertical blank. Emulators for slow
hardware use such patch lists to run games without emulating those waits
exactly. tevrin only reads the images; it never changes them.
.
tevrin-vet finds the same patches, decodes the code around each one and says
whether its branch closes a wait loop, belongs to other code, or lies in data,
with a listing, a JSON report and IPS patches of the loops.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtevrin0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# dpkg runs ldconfig through this trigger. CPack would add postinst and postrm
# scripts that call ldconfig themselves, which Debian no longer wants; naming
# scripts that do not exist stops that, and CPack adds only the files that do.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
  ${PROJECT_BINARY_DIR}/debian/no-scripts/postinst
  ${PROJECT_BINARY_DIR}/debian/no-scripts/postrm
)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "library that finds wait-loop patches in Super NES ROM data
libtevrin scans Super NES ROM data for the two kinds of busy-wait loop that
the tevrin tool reports (waits on the sound CPU's ports, and waits for the
vertical blank) and hands each byte patch to the calling program, so that an
emulator can apply the patches when it loads a game. It scans data held in
memory or fed in pieces of any size, and allocates nothing for a whole-image
scan.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtevrin-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtevrin0 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files for libtevrin, the wait-loop patch finder
libtevrin scans Super NES ROM data for the two kinds of busy-wait loop that
the tevrin tool reports (waits on the sound CPU's ports, and waits for the
vertical blank) and hands each byte patch to the calling program, so that an
emulator can apply the patches when it loads a game.
.
This package holds what building against the library takes: the C header
tevrin.h, the C++ header tevrin/scan.h, the static library, the pkg-config
file tevrin.pc and the CMake package for find_package(tevrin).")

include(${PROJECT_SOURCE_DIR}/cmake/source_package.cmake)
include(CPack)
