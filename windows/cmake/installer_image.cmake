# tvcard_add_installer_image(<name>) builds <name>.exe from installer/: a
# windowless GUI program (subsystem 2) whose C runtime start-up calls
# WinMain, bound to KERNEL32.dll, USER32.dll, newdev.dll and the C runtime
# DLL only: the compiler's support code is linked in statically, so no
# libgcc or libstdc++ DLL travels with it. The host's main() shim
# (host_entry.cpp) stays out: on Windows the runtime's start-up is the entry.
include_guard(GLOBAL)

set(TVCARD_WIN_INSTALLER_IMAGES "" CACHE INTERNAL "")

# tvcard_add_installer_image(<name> [SELFTEST SOURCES <files...>]): with
# SELFTEST, a program of the given sources for the image check's self-test,
# outside the default build.
function(tvcard_add_installer_image name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SELFTEST" "" "SOURCES")
    if(arg_SELFTEST)
        set(sources ${arg_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${TVCARD_SOURCE_ROOT}/installer/*.cpp)
        list(FILTER sources EXCLUDE REGEX "/host_entry\\.cpp$")
    endif()
    if(arg_SELFTEST)
        set(images ${CMAKE_BINARY_DIR}/selftest/images)
    else()
        set(images ${CMAKE_BINARY_DIR}/images)
    endif()
    add_executable(${name} WIN32 ${sources})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${images})
    target_compile_options(${name} PRIVATE ${TVCARD_DRIVER_FLAGS} -O2)
    target_link_options(${name} PRIVATE -static -s -Wl,--no-insert-timestamp
                        -Wl,-Map,${images}/${name}.map)
    target_link_libraries(${name} PRIVATE newdev user32 kernel32)
    if(arg_SELFTEST)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    else()
        set(TVCARD_WIN_INSTALLER_IMAGES ${TVCARD_WIN_INSTALLER_IMAGES} ${name} CACHE INTERNAL "")
    endif()
endfunction()
