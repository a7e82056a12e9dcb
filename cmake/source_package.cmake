# SPDX-License-Identifier: MIT
# The source release: `cpack --config CPackSourceConfig.cmake` in a build
# folder makes tevrin-VERSION.tar.gz, the sources and nothing built or fetched.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME tevrin-${PROJECT_VERSION})
# The patterns are regular expressions on whole paths, anchored to the source
# folder wherever it sits. CPack writes them into a file it reads back, so they
# hold no backslash: a character class stands for each special character.
string(REGEX REPLACE "([.+*()?|^$])" "[\\1]" tevrin_source_pattern "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
  "^${tevrin_source_pattern}/[.]git(/|$)"
  "^${tevrin_source_pattern}/(build|cmake-build)[^/]*/"
  "/node_modules/"
  "[.]o$" "~$"
)
