# The demodulator control library is linked into the tuner image as sources of
# its own, so that the image keeps its own NxtContext. It is kernel code.
# Include this file from any CMakeLists.txt that needs add_demod_library(); it
# does not depend on the order in which the folders are added.
include_guard(GLOBAL)

set(DEMOD_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/nxt_acquisition.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_lock_objects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_qam_programs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_register_access.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_start.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_status.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_taps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_timing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_tracking.cpp
    ${CMAKE_CURRENT_LIST_DIR}/nxt_vsb_programs.cpp
    CACHE INTERNAL "sources of the demodulator control library")

# What the tuner image gives the library through its narrow header (the parts
# of the device extension it reads); white-box tests link it beside the library.
set(DEMOD_TUNER_IMAGE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../tuner/tuner_demod_image.cpp
    CACHE INTERNAL "what the tuner image gives the demodulator control library")

# add_demod_library(<target> [WITH_TUNER_IMAGE_PARTS]): adds the library's
# sources to an image (or a white-box test) target, compiled with the driver
# flags whatever the target's other sources use. A test target that does not
# build the tuner image's sources asks for the parts the library reads.
function(add_demod_library target)
    cmake_parse_arguments(D "WITH_TUNER_IMAGE_PARTS" "" "" ${ARGN})
    set(sources ${DEMOD_SOURCES})
    if(D_WITH_TUNER_IMAGE_PARTS)
        list(APPEND sources ${DEMOD_TUNER_IMAGE_SOURCES})
    endif()
    target_sources(${target} PRIVATE ${sources})
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS "${TVCARD_DRIVER_FLAGS}")
endfunction()
