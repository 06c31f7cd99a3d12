# tvcard_add_kernel_image(<name> SOURCES <files...> DEFINITIONS <defs...>)
# builds <name>.sys: a native-subsystem kernel image whose entry is
# DriverEntry, linked against ntoskrnl.exe, HAL.dll (x86) and STREAM.SYS only,
# with no C or C++ runtime, no exceptions, no RTTI, no stack probes and no
# floating point or vector registers (x86 kernel code may not touch them
# without saving the thread's state). The PE checksum is set after the link,
# as the kernel's loader expects of a driver.
include_guard(GLOBAL)

# Compiler support the kernel does not provide is switched off rather than
# supplied: stack probes (__chkstk_ms), stack protector (__stack_chk_*),
# hosted-library assumptions.
set(TVCARD_WIN_KERNEL_COMPILE_FLAGS
    -O2
    -ffreestanding
    -mno-stack-arg-probe
    -fno-stack-protector
    -fno-stack-check
    -mgeneral-regs-only
    -fno-common)

if(TVCARD_WIN_ARCH STREQUAL "x86")
    set(TVCARD_WIN_KERNEL_ENTRY _DriverEntry@8)
    set(TVCARD_WIN_KERNEL_IMAGE_BASE 0x10000)
    set(TVCARD_WIN_SUBSYSTEM_VERSION 5.01)
    set(TVCARD_WIN_OS_MINOR 1)
    set(TVCARD_WIN_KERNEL_GLUE ${TVCARD_WINDOWS_DIR}/kernel_glue/debugger_flag.cpp)
else()
    set(TVCARD_WIN_KERNEL_ENTRY DriverEntry)
    set(TVCARD_WIN_KERNEL_IMAGE_BASE 0x140000000)
    set(TVCARD_WIN_SUBSYSTEM_VERSION 5.02)
    set(TVCARD_WIN_OS_MINOR 2)
    set(TVCARD_WIN_KERNEL_GLUE ${TVCARD_WINDOWS_DIR}/kernel_glue/debugger_flag.cpp
                               ${TVCARD_WINDOWS_DIR}/kernel_glue/x64_irql_spinlock.cpp)
endif()

set(TVCARD_WIN_KERNEL_LINK_FLAGS
    -nostdlib
    -nostartfiles
    -nodefaultlibs
    -s
    -Wl,--subsystem,native:${TVCARD_WIN_SUBSYSTEM_VERSION}
    -Wl,--major-os-version,5
    -Wl,--minor-os-version,${TVCARD_WIN_OS_MINOR}
    -Wl,--entry,${TVCARD_WIN_KERNEL_ENTRY}
    -Wl,--image-base,${TVCARD_WIN_KERNEL_IMAGE_BASE}
    -Wl,--file-alignment,0x200
    -Wl,--section-alignment,0x1000
    # The kernel loads a driver wherever it likes: keep the relocations.
    -Wl,--dynamicbase
    -Wl,--nxcompat
    -Wl,--wdmdriver
    # Without a runtime there is nobody to fix up pseudo-relocations: every
    # reference into another module must go through a real import.
    -Wl,--disable-auto-import
    -Wl,--disable-runtime-pseudo-reloc
    -Wl,--no-insert-timestamp)

set(TVCARD_WIN_DRIVER_IMAGES "" CACHE INTERNAL "")

function(tvcard_add_kernel_image name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEFINITIONS")
    add_executable(${name} ${arg_SOURCES} ${TVCARD_WIN_KERNEL_GLUE})
    set_target_properties(${name} PROPERTIES
        SUFFIX ".sys"
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/images
        LINK_DEPENDS "${TVCARD_WIN_DEF_stream}")
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    target_compile_options(${name} PRIVATE ${TVCARD_DRIVER_FLAGS} ${TVCARD_WIN_KERNEL_COMPILE_FLAGS})
    target_link_options(${name} PRIVATE ${TVCARD_WIN_KERNEL_LINK_FLAGS}
                        -Wl,-Map,${CMAKE_BINARY_DIR}/images/${name}.map)
    target_link_libraries(${name} PRIVATE ${TVCARD_WIN_KERNEL_IMPORT_TARGETS})
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${Python3_EXECUTABLE} ${TVCARD_WINDOWS_DIR}/checks/pe_checksum.py --set $<TARGET_FILE:${name}>
        COMMENT "PE checksum of ${name}.sys"
        VERBATIM)
    set(TVCARD_WIN_DRIVER_IMAGES ${TVCARD_WIN_DRIVER_IMAGES} ${name} CACHE INTERNAL "")
endfunction()
