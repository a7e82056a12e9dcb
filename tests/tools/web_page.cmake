# SPDX-License-Identifier: MIT
# The browser page: built with Emscripten in a folder of its own, then driven
# in Chromium by Playwright (web/test/page.test.mjs) against the native tools.
# Needs Debian's nodejs, chromium and emscripten, and `npm ci` run in web/.
if(NOT CMAKE_CROSSCOMPILING AND TARGET write_fixture_images)
  find_program(TEVRIN_NODE node)
  find_program(TEVRIN_EMCMAKE emcmake)
  if(EXISTS /usr/bin/chromium)
    set(TEVRIN_CHROMIUM /usr/bin/chromium CACHE FILEPATH "Chromium for the page test")
  else()
    find_program(TEVRIN_CHROMIUM chromium)
  endif()
  # Emscripten's platform looks for headers in its own sysroot only: the host's JSON header is handed over.
  find_path(TEVRIN_HOST_JSON_INCLUDE nlohmann/json.hpp)
  set(web_missing "")
  foreach(needed TEVRIN_NODE:node TEVRIN_CHROMIUM:chromium TEVRIN_EMCMAKE:emcmake TEVRIN_HOST_JSON_INCLUDE:nlohmann/json.hpp)
    string(REPLACE ":" ";" needed "${needed}")
    list(GET needed 0 variable)
    list(GET needed 1 what)
    if(NOT ${variable})
      list(APPEND web_missing ${what})
    endif()
  endforeach()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/web/node_modules/playwright-core)
    list(APPEND web_missing "web/node_modules/playwright-core (npm ci in web/)")
  endif()

  if(web_missing)
    string(REPLACE ";" ", " web_missing "${web_missing}")
    message(STATUS "The browser page test is off; missing: ${web_missing} (Debian: nodejs npm chromium emscripten)")
  else()
    set(web_build ${PROJECT_BINARY_DIR}/web-page)
    set(web_options -DTEVRIN_BUILD_TESTS=OFF -DTEVRIN_INSTALL=OFF -DTEVRIN_JSON_INCLUDE=${TEVRIN_HOST_JSON_INCLUDE})
    # The page takes the scan path this build tests.
    foreach(option CMAKE_COMPILE_WARNING_AS_ERROR TEVRIN_PORTABLE_SCAN)
      if(${option})
        list(APPEND web_options -D${option}=ON)
      endif()
    endforeach()
    # Debian's emscripten finds its JavaScript modules in NODE_PATH when another
    # Node.js is installed; the host's compiler flags are not for it.
    add_test(NAME web_page_builds
      COMMAND ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS NODE_PATH=/usr/share/nodejs
        sh -c "emcmake=$0 cmake=$1 source=$2 build=$3; shift 3; \"$emcmake\" \"$cmake\" -S \"$source\" -B \"$build\" \"$@\" && \"$cmake\" --build \"$build\" --target web"
        ${TEVRIN_EMCMAKE} ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR} ${web_build} ${web_options})
    set_tests_properties(web_page_builds PROPERTIES FIXTURES_SETUP web_page TIMEOUT 1800 LABELS web)
    add_test(NAME web_page_in_chromium
      COMMAND ${TEVRIN_NODE} ${PROJECT_SOURCE_DIR}/web/test/page.test.mjs
        --page ${web_build}/tevrin.html
        --tevrin $<TARGET_FILE:tevrin>
        --vet $<TARGET_FILE:tevrin-vet>
        --fixtures $<TARGET_FILE:write_fixture_images>
        --example ${PROJECT_SOURCE_DIR}/examples/wait_loops.smc
        --screenshot ${CMAKE_CURRENT_BINARY_DIR}/web_page.png
        --chromium ${TEVRIN_CHROMIUM})
    set_tests_properties(web_page_in_chromium PROPERTIES
      FIXTURES_REQUIRED web_page
      TIMEOUT 900
      LABELS web)
  endif()
endif()
