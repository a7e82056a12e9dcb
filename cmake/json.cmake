# SPDX-License-Identifier: MIT
# JSON for tevrin-vet: Debian's header-only nlohmann-json3-dev, as the target
# tevrin_json. Cross builds and the WebAssembly build look for the target's
# packages only, so there the host's headers are taken by themselves.
find_package(nlohmann_json 3 QUIET)
add_library(tevrin_json INTERFACE)
if(nlohmann_json_FOUND)
  target_link_libraries(tevrin_json INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(TEVRIN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TEVRIN_JSON_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found (Debian: nlohmann-json3-dev): tevrin-vet needs it")
  endif()
  # A folder holding nlohmann/ alone, so that no other header of the host comes along.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/json-include)
  file(CREATE_LINK ${TEVRIN_JSON_INCLUDE}/nlohmann ${PROJECT_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
  target_include_directories(tevrin_json SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/json-include)
endif()
