# tvcard_add_kernel_image(<name> SOURCES <files...> DEFINITIONS <defs...>)
# builds <name>.sys: a native-subsystem kernel image whose entry is
# DriverEntry, linked against ntoskrnl.exe, HAL.dll (x86) and STREAM.SYS only,
# with no C or C++ runtime, no exceptions, no RTTI, no stack probes and no
# floating point or vector registers (x86 kernel code may not touch them
# without saving the thread's state). The PE checksum, which the kernel's
# loader expects of a driver, is (re)computed after the link: recent GNU
# linkers write it for native images themselves, older ones leave 0.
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
    -fno-common
    # Each variable in a section of its own: the link map then gives every
    # driver-wide variable its size, which the host loader reads by name.
    -fdata-sections)

if(TVCARD_WIN_ARCH STREQUAL "x86")
    set(TVCARD_WIN_KERNEL_ENTRY _DriverEntry@8)
    set(TVCARD_WIN_KERNEL_IMAGE_BASE 0x10000)
    set(TVCARD_WIN_SUBSYSTEM_VERSION 5.01)
    set(TVCARD_WIN_OS_MINOR 1)
    set(TVCARD_WIN_KERNEL_GLUE ${TVCARD_WINDOWS_DIR}/kernel_glue/debugger_flag.cpp)
    # A 32-bit processor divides 64-bit numbers in a helper routine
    # (__udivdi3 ...): taken from the compiler's own support library, whose
    # arithmetic members need nothing at run time. The image check allows
    # only those members.
    set(TVCARD_WIN_KERNEL_COMPILER_SUPPORT gcc)
    # No DWARF unwind tables: nothing in a kernel image would read them.
    list(APPEND TVCARD_WIN_KERNEL_COMPILE_FLAGS -fno-asynchronous-unwind-tables -fno-unwind-tables)
else()
    set(TVCARD_WIN_KERNEL_ENTRY DriverEntry)
    set(TVCARD_WIN_KERNEL_IMAGE_BASE 0x140000000)
    set(TVCARD_WIN_SUBSYSTEM_VERSION 5.02)
    set(TVCARD_WIN_OS_MINOR 2)
    set(TVCARD_WIN_KERNEL_GLUE ${TVCARD_WINDOWS_DIR}/kernel_glue/debugger_flag.cpp
                               ${TVCARD_WINDOWS_DIR}/kernel_glue/x64_irql_spinlock.cpp)
    # x64 keeps its .pdata/.xdata unwind records: the kernel walks driver
    # frames with them (bug check stacks, exception dispatch).
    set(TVCARD_WIN_KERNEL_COMPILER_SUPPORT)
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
    -Wl,--enable-reloc-section
    -Wl,--nxcompat
    -Wl,--wdmdriver
    # Without a runtime there is nobody to fix up pseudo-relocations: every
    # reference into another module must go through a real import.
    -Wl,--disable-auto-import
    -Wl,--disable-runtime-pseudo-reloc
    -Wl,--no-insert-timestamp)

# The glue is an archive, so an image takes only the calls it makes (vandik,
# which never asks for the debugger flag, imports no KdDebuggerEnabled).
add_library(tvcard_kernel_glue STATIC ${TVCARD_WIN_KERNEL_GLUE})
target_compile_options(tvcard_kernel_glue PRIVATE ${TVCARD_DRIVER_FLAGS} ${TVCARD_WIN_KERNEL_COMPILE_FLAGS})

set(TVCARD_WIN_DRIVER_IMAGES "" CACHE INTERNAL "")

# tvcard_add_kernel_image(<name> SOURCES <files...> [DEFINITIONS <defs...>]
#                         [SELFTEST] [BAD_CHECKSUM] [LINK_OPTIONS <options...>])
# SELFTEST builds an image for the image check's self-test only: not part of
# the default build, the checks or the package. BAD_CHECKSUM clears the
# checksum after the link; LINK_OPTIONS come after ours, so they override.
function(tvcard_add_kernel_image name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SELFTEST;BAD_CHECKSUM" "" "SOURCES;DEFINITIONS;LINK_OPTIONS")
    add_executable(${name} ${arg_SOURCES})
    if(arg_SELFTEST)
        set(images ${CMAKE_BINARY_DIR}/selftest/images)
    else()
        set(images ${CMAKE_BINARY_DIR}/images)
    endif()
    set_target_properties(${name} PROPERTIES
        SUFFIX ".sys"
        RUNTIME_OUTPUT_DIRECTORY ${images}
        LINK_DEPENDS "${TVCARD_WIN_DEF_stream}")
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    target_compile_options(${name} PRIVATE ${TVCARD_DRIVER_FLAGS} ${TVCARD_WIN_KERNEL_COMPILE_FLAGS})
    target_link_options(${name} PRIVATE ${TVCARD_WIN_KERNEL_LINK_FLAGS}
                        -Wl,-Map,${images}/${name}.map ${arg_LINK_OPTIONS})
    target_link_libraries(${name} PRIVATE tvcard_kernel_glue ${TVCARD_WIN_KERNEL_IMPORT_TARGETS}
                          ${TVCARD_WIN_KERNEL_COMPILER_SUPPORT})
    if(arg_BAD_CHECKSUM)
        set(checksum_mode --clear)
    else()
        set(checksum_mode --set)
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${Python3_EXECUTABLE} ${TVCARD_WINDOWS_DIR}/checks/pe_checksum.py ${checksum_mode}
                $<TARGET_FILE:${name}>
        COMMENT "PE checksum of ${name}.sys"
        VERBATIM)
    if(arg_SELFTEST)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    else()
        set(TVCARD_WIN_DRIVER_IMAGES ${TVCARD_WIN_DRIVER_IMAGES} ${name} CACHE INTERNAL "")
    endif()
endfunction()
