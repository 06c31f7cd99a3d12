# The layout check: our platform declarations against the toolchain's own
# headers, for this target.
#   layout_ours.cpp       -> layout_ours.s       (our headers, C++)
#   layout_toolchain.c    -> layout_toolchain.s  (the toolchain's DDK headers, C)
#   gen_layout_headers.py -> layout_ours_values.h, layout_toolchain_values.h,
#                            layout_report.txt
#   layout_compare.cpp    static_assert per entry; system_record_sizes.cpp
#                         the sizes the system is specified with
#   calls_ours.cpp, calls_toolchain.c, compare_calls.py
#                         the call check (x86): calling conventions
# Targets layout_check and call_check, part of the default build;
# layout_check_selftest.
include_guard(GLOBAL)

function(tvcard_add_layout_check)
    set(dir ${TVCARD_WINDOWS_DIR}/layout)
    set(out ${CMAKE_BINARY_DIR}/layout)
    find_path(TVCARD_WIN_DDK_INCLUDE strmini.h PATH_SUFFIXES ddk REQUIRED
              DOC "the toolchain's DDK headers (ddk/strmini.h, ddk/ntddk.h)")
    find_path(TVCARD_WIN_KS_INCLUDE ksmedia.h REQUIRED
              DOC "the toolchain's kernel-streaming headers")

    add_custom_command(
        OUTPUT ${out}/layout_ours.s
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror -I${TVCARD_SOURCE_ROOT}
                -MD -MF ${out}/layout_ours.d -S -o ${out}/layout_ours.s ${dir}/layout_ours.cpp
        DEPENDS ${dir}/layout_ours.cpp ${dir}/layout_emit.h ${dir}/layout_records.h
        DEPFILE ${out}/layout_ours.d
        COMMENT "layout of our declarations (${TVCARD_WIN_ARCH})"
        VERBATIM)
    add_custom_command(
        OUTPUT ${out}/layout_toolchain.s
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${CMAKE_C_COMPILER} -std=gnu11 -I${TVCARD_SOURCE_ROOT}
                -isystem ${TVCARD_WIN_DDK_INCLUDE}
                -MD -MF ${out}/layout_toolchain.d -S -o ${out}/layout_toolchain.s
                ${dir}/layout_toolchain.c
        DEPENDS ${dir}/layout_toolchain.c ${dir}/layout_emit.h ${dir}/layout_records.h
        DEPFILE ${out}/layout_toolchain.d
        COMMENT "layout of the toolchain's declarations (${TVCARD_WIN_ARCH})"
        VERBATIM)
    add_custom_command(
        OUTPUT ${out}/layout_ours_values.h ${out}/layout_toolchain_values.h ${out}/layout_report.txt
        COMMAND ${Python3_EXECUTABLE} ${dir}/gen_layout_headers.py ${TVCARD_WIN_ARCH}
                ${out}/layout_ours.s ${out}/layout_toolchain.s ${out}
        DEPENDS ${dir}/gen_layout_headers.py ${out}/layout_ours.s ${out}/layout_toolchain.s
        COMMENT "layout tables (${TVCARD_WIN_ARCH})"
        VERBATIM)

    add_library(layout_check OBJECT
                ${dir}/layout_compare.cpp ${dir}/system_record_sizes.cpp
                ${out}/layout_ours_values.h ${out}/layout_toolchain_values.h)
    target_include_directories(layout_check PRIVATE ${out})
    target_compile_options(layout_check PRIVATE ${TVCARD_DRIVER_FLAGS} -ffreestanding)

    tvcard_add_call_check(${dir} ${out})

    # The check's self-test: one size and one offset moved by a byte must
    # each fail to compile (target layout_check_selftest).
    set(stamps)
    foreach(key size_of_HW_INITIALIZATION_DATA IO_STACK_LOCATION_at_QueryInterface_Interface)
        set(stamp ${out}/selftest/${key}.refused)
        add_custom_command(
            OUTPUT ${stamp}
            COMMAND ${Python3_EXECUTABLE} ${dir}/selftest_layout.py ${key} ${out} ${out}/selftest/${key}
                    ${CMAKE_CXX_COMPILER} -std=c++20 -I${TVCARD_SOURCE_ROOT}
            COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
            DEPENDS ${dir}/selftest_layout.py ${dir}/layout_compare.cpp ${dir}/layout_records.h
                    ${out}/layout_ours_values.h ${out}/layout_toolchain_values.h
            COMMENT "layout check self-test: ${key}"
            VERBATIM)
        list(APPEND stamps ${stamp})
    endforeach()
    add_custom_target(layout_check_selftest DEPENDS ${stamps})
endfunction()

# The call check (x86 only: x64 has one calling convention): the symbol of
# every platform call, from our declarations and from the toolchain's (its
# import libraries where it has them, else its headers), must agree.
# Target call_check, part of the default build on x86.
function(tvcard_add_call_check dir out)
    if(NOT TVCARD_WIN_ARCH STREQUAL "x86")
        return()
    endif()
    find_program(TVCARD_WIN_NM ${TVCARD_WIN_TRIPLE}-nm REQUIRED)
    set(libs)
    foreach(module ntoskrnl hal)
        find_library(toolchain_${module} NAMES ${module} NO_CACHE)
        if(toolchain_${module})
            list(APPEND libs ${toolchain_${module}})
        endif()
    endforeach()
    add_custom_command(
        OUTPUT ${out}/calls_ours.o
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -I${TVCARD_SOURCE_ROOT} -MD -MF ${out}/calls_ours.d
                -c -o ${out}/calls_ours.o ${dir}/calls_ours.cpp
        DEPENDS ${dir}/calls_ours.cpp ${dir}/layout_calls.h
        DEPFILE ${out}/calls_ours.d
        COMMENT "platform calls of our declarations (x86)"
        VERBATIM)
    add_custom_command(
        OUTPUT ${out}/calls_toolchain.o
        COMMAND ${CMAKE_C_COMPILER} -std=gnu11 -I${TVCARD_SOURCE_ROOT} -isystem ${TVCARD_WIN_DDK_INCLUDE}
                -MD -MF ${out}/calls_toolchain.d -c -o ${out}/calls_toolchain.o ${dir}/calls_toolchain.c
        DEPENDS ${dir}/calls_toolchain.c ${dir}/layout_calls.h
        DEPFILE ${out}/calls_toolchain.d
        COMMENT "platform calls of the toolchain's declarations (x86)"
        VERBATIM)
    add_custom_command(
        OUTPUT ${out}/calls_report.txt
        COMMAND ${Python3_EXECUTABLE} ${dir}/compare_calls.py ${TVCARD_WIN_NM} ${out}/calls_ours.o
                ${out}/calls_toolchain.o ${dir}/call_exceptions.txt ${out}/calls_report.txt ${libs}
        DEPENDS ${dir}/compare_calls.py ${dir}/call_exceptions.txt ${out}/calls_ours.o
                ${out}/calls_toolchain.o ${libs}
        COMMENT "call check (x86)"
        VERBATIM)
    add_custom_target(call_check ALL DEPENDS ${out}/calls_report.txt)
endfunction()
