# SPDX-License-Identifier: MIT
# The libraries programs link: libtevrin.so.0 (tevrin::tevrin) and libtevrin.a
# (tevrin::tevrin_static), built from the C API, the scan core, the decoder and
# the vetting rules alone, with every symbol hidden but the tevrin_* functions.
# They link like C libraries: built without exceptions and RTTI, they use
# nothing of the C++ runtime, so a C program links them with the C compiler
# alone. Neither imposes a C++ standard, or anything else but the include
# folder, on the programs that use it.

configure_file(${PROJECT_SOURCE_DIR}/include/tevrin/version.h.in ${PROJECT_BINARY_DIR}/include/tevrin/version.h @ONLY)

set(TEVRIN_LIBRARY_SOURCES
  ${PROJECT_SOURCE_DIR}/scan/c_api.cpp
  ${PROJECT_SOURCE_DIR}/scan/scan_core.cpp
  ${PROJECT_SOURCE_DIR}/decode/decoder.cpp
  ${PROJECT_SOURCE_DIR}/vet/vetting.cpp
)

option(TEVRIN_PORTABLE_SCAN "Scan with plain code only, as compilers without GCC/Clang vector extensions do" OFF)
set(TEVRIN_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/include/tevrin/scan.h
  ${PROJECT_SOURCE_DIR}/include/tevrin/scan_types.h
  ${PROJECT_BINARY_DIR}/include/tevrin/version.h
)

add_library(tevrin_shared SHARED ${TEVRIN_LIBRARY_SOURCES})
add_library(tevrin_static STATIC ${TEVRIN_LIBRARY_SOURCES})
foreach(library tevrin_shared tevrin_static)
  target_include_directories(${library}
    PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
      $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${PROJECT_SOURCE_DIR}
  )
  set_target_properties(${library} PROPERTIES
    OUTPUT_NAME tevrin
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # The static library links into shared-library cores too.
    POSITION_INDEPENDENT_CODE ON
    # Linked by the C compiler, the shared library needs only the C library.
    LINKER_LANGUAGE C
    # One object, whose only references outside it are to the C library: the
    # archive's undefined symbols (nm -u) are C library functions and nothing else.
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE 0
  )
  if(MSVC)
    target_compile_options(${library} PRIVATE /EHs-c- /GR-)
    target_compile_definitions(${library} PRIVATE _HAS_EXCEPTIONS=0)
  else()
    target_compile_options(${library} PRIVATE -fno-exceptions -fno-rtti)
  endif()
  if(TEVRIN_PORTABLE_SCAN)
    target_compile_definitions(${library} PRIVATE TEVRIN_PORTABLE_SCAN)
  endif()
endforeach()
set_target_properties(tevrin_shared PROPERTIES
  EXPORT_NAME tevrin
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  DEFINE_SYMBOL TEVRIN_BUILDING_DLL
)
set_target_properties(tevrin_static PROPERTIES EXPORT_NAME tevrin_static)
if(WIN32)
  # tevrin.dll, as Windows names DLLs; MinGW's import library stays libtevrin.dll.a.
  set_target_properties(tevrin_shared PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
endif()
if(MINGW)
  # One self-contained DLL, like the tool: no MinGW runtime DLLs to ship with it.
  target_link_options(tevrin_shared PRIVATE -static)
endif()

# The same names as find_package(tevrin) gives, for a project that vendors tevrin.
add_library(tevrin::tevrin ALIAS tevrin_shared)
add_library(tevrin::tevrin_static ALIAS tevrin_static)
