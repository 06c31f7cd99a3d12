# tvcard_add_image_checks(): the import/PE check of every image built here
# (checks/check_image.py, reports in checks/<image>.txt), as target
# image_checks, part of the default build; and the check's own self-test
# (target image_check_selftest): images built wrong on purpose, each of which
# the check must refuse for its reason.
include_guard(GLOBAL)

set(TVCARD_WIN_CHECK_SCRIPTS
    ${TVCARD_WINDOWS_DIR}/checks/check_image.py
    ${TVCARD_WINDOWS_DIR}/checks/pe_dump.py
    ${TVCARD_WINDOWS_DIR}/checks/link_map.py
    ${TVCARD_WINDOWS_DIR}/checks/pe_checksum.py
    ${TVCARD_WINDOWS_DIR}/checks/installer_runtime_imports.txt
    ${TVCARD_WINDOWS_DIR}/defs/ntoskrnl_${TVCARD_WIN_ARCH}.def
    ${TVCARD_WINDOWS_DIR}/defs/stream_${TVCARD_WIN_ARCH}.def)

# tvcard_check_image_command(<out-var> <target> <driver|installer>): the
# command line that checks one image target (the image's path goes last).
function(tvcard_check_image_command out target kind)
    set(${out}
        ${Python3_EXECUTABLE} ${TVCARD_WINDOWS_DIR}/checks/check_image.py
        --kind ${kind} --arch ${TVCARD_WIN_ARCH} --objdump ${TVCARD_WIN_OBJDUMP}
        --map $<TARGET_FILE_DIR:${target}>/${target}.map --source-root ${TVCARD_SOURCE_ROOT}
        PARENT_SCOPE)
endfunction()

function(tvcard_add_image_checks)
    set(reports)
    foreach(kind driver installer)
        if(kind STREQUAL "driver")
            set(targets ${TVCARD_WIN_DRIVER_IMAGES})
        else()
            set(targets ${TVCARD_WIN_INSTALLER_IMAGES})
        endif()
        foreach(target IN LISTS targets)
            set(report ${CMAKE_BINARY_DIR}/checks/${target}.txt)
            tvcard_check_image_command(command ${target} ${kind})
            add_custom_command(
                OUTPUT ${report}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/checks
                COMMAND ${command} --report ${report} $<TARGET_FILE:${target}>
                DEPENDS ${target} ${TVCARD_WIN_CHECK_SCRIPTS}
                COMMENT "import and PE check of $<TARGET_FILE_NAME:${target}> (${TVCARD_WIN_ARCH})"
                VERBATIM)
            list(APPEND reports ${report})
        endforeach()
    endforeach()
    add_custom_target(image_checks ALL DEPENDS ${reports})

    add_subdirectory(${TVCARD_WINDOWS_DIR}/checks/selftest ${CMAKE_BINARY_DIR}/selftest)
endfunction()
