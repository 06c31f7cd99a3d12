# Import libraries of the modules the driver images bind to:
#   STREAM.SYS     always from our own definition file (the toolchain has none)
#   ntoskrnl.exe   the toolchain's libntoskrnl.a, else our definition file
#   HAL.dll        the toolchain's libhal.a, else our definition file (x86 only:
#                  on x64 the drivers need nothing from the HAL)
# Each becomes an imported target tvcard_import_<module>.
include_guard(GLOBAL)

if(TVCARD_WIN_ARCH STREQUAL "x86")
    set(TVCARD_WIN_DLLTOOL_MACHINE i386)
    # The definition files carry the decorated x86 names; the import names
    # the images record are the undecorated ones.
    set(TVCARD_WIN_DLLTOOL_KILL_AT --kill-at)
    set(TVCARD_WIN_KERNEL_MODULES ntoskrnl hal stream)
else()
    set(TVCARD_WIN_DLLTOOL_MACHINE i386:x86-64)
    set(TVCARD_WIN_DLLTOOL_KILL_AT)
    set(TVCARD_WIN_KERNEL_MODULES ntoskrnl stream)
endif()

set(TVCARD_WIN_DEF_ntoskrnl ${TVCARD_WINDOWS_DIR}/defs/ntoskrnl_${TVCARD_WIN_ARCH}.def)
set(TVCARD_WIN_DEF_hal ${TVCARD_WINDOWS_DIR}/defs/hal_${TVCARD_WIN_ARCH}.def)
set(TVCARD_WIN_DEF_stream ${TVCARD_WINDOWS_DIR}/defs/stream_${TVCARD_WIN_ARCH}.def)
set(TVCARD_WIN_DLLNAME_ntoskrnl ntoskrnl.exe)
set(TVCARD_WIN_DLLNAME_hal HAL.dll)
set(TVCARD_WIN_DLLNAME_stream STREAM.SYS)

# tvcard_import_lib_from_def(<module>): builds lib<module>.a from our .def.
function(tvcard_import_lib_from_def module)
    set(def ${TVCARD_WIN_DEF_${module}})
    set(lib ${CMAKE_BINARY_DIR}/importlibs/lib${module}.a)
    add_custom_command(
        OUTPUT ${lib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/importlibs
        COMMAND ${TVCARD_WIN_DLLTOOL} --machine ${TVCARD_WIN_DLLTOOL_MACHINE}
                ${TVCARD_WIN_DLLTOOL_KILL_AT} --input-def ${def}
                --dllname ${TVCARD_WIN_DLLNAME_${module}} --output-lib ${lib}
        DEPENDS ${def}
        COMMENT "import library of ${TVCARD_WIN_DLLNAME_${module}} from ${module}_${TVCARD_WIN_ARCH}.def"
        VERBATIM)
    add_custom_target(tvcard_import_${module}_lib DEPENDS ${lib})
    add_library(tvcard_import_${module} STATIC IMPORTED GLOBAL)
    set_target_properties(tvcard_import_${module} PROPERTIES IMPORTED_LOCATION ${lib})
    add_dependencies(tvcard_import_${module} tvcard_import_${module}_lib)
    set(TVCARD_WIN_IMPORT_SOURCE_${module} "our ${module}_${TVCARD_WIN_ARCH}.def" PARENT_SCOPE)
endfunction()

foreach(module IN LISTS TVCARD_WIN_KERNEL_MODULES)
    unset(toolchain_lib)
    if(NOT module STREQUAL "stream" AND NOT TVCARD_WIN_OWN_KERNEL_DEFS)
        find_library(toolchain_lib NAMES ${module} NO_CACHE)
    endif()
    if(toolchain_lib)
        add_library(tvcard_import_${module} STATIC IMPORTED GLOBAL)
        set_target_properties(tvcard_import_${module} PROPERTIES IMPORTED_LOCATION ${toolchain_lib})
        set(TVCARD_WIN_IMPORT_SOURCE_${module} "toolchain ${toolchain_lib}")
    else()
        tvcard_import_lib_from_def(${module})
    endif()
    message(STATUS "${TVCARD_WIN_DLLNAME_${module}} (${TVCARD_WIN_ARCH}): ${TVCARD_WIN_IMPORT_SOURCE_${module}}")
    list(APPEND TVCARD_WIN_KERNEL_IMPORT_TARGETS tvcard_import_${module})
endforeach()
