# Writes the header that names tvcard's version and the source revision it is
# built from; the file is only rewritten when the revision changes, so a build
# without a new commit recompiles nothing.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR revision STREQUAL "")
    set(revision "unknown")
endif()
set(text "// Made by version_stamp.cmake.\n#pragma once\n#define TVCARD_VERSION \"${VERSION}\"\n#define TVCARD_REVISION \"${revision}\"\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
