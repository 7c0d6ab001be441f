# Shared by the static Linux toolchains: Debian's GCC for debian_triplet, compiling against musl
# (Debian's musl-dev for musl_triplet, under musl_root, /usr by default) in place of the target's
# glibc, so that the static programs hold a C library under the MIT licence and start in a few
# thousand instructions. libstdc++'s headers are the cross compiler's own, built for glibc: only
# its header-only parts may be used, which packaging/notices checks in every release, as it fails
# on any member of libstdc++.a or libsupc++.a in the link. What is built runs under debian_qemu
# (none for this machine's own architecture), which needs no sysroot for a static program.
#
# Set before including: CMAKE_SYSTEM_PROCESSOR, debian_triplet, musl_triplet, debian_qemu (or
# empty), musl_options (flags Debian's own musl build uses for the target), musl_pie_rules (ON
# where GCC's built-in link rules do not know -static-pie: musl-static-pie.rules adds rules that
# do) and musl_build (the Debian architecture whose musl-dev packaging/musl-build makes from
# Debian's source, in the user's cache, where the machine's Debian release has no musl for it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER "${debian_triplet}-g++")
set(CMAKE_C_COMPILER "${debian_triplet}-gcc")

get_filename_component(musl_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
if(musl_build)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(musl_root "$ENV{XDG_CACHE_HOME}")
  else()
    set(musl_root "$ENV{HOME}/.cache")
  endif()
  set(musl_root "${musl_root}/array-tools/musl-${musl_build}")
  # It keeps what it made while neither it nor Debian's source has changed.
  execute_process(COMMAND "${musl_source_dir}/packaging/musl-build" "${musl_build}" "${musl_root}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no musl for ${musl_triplet}: packaging/musl-build failed")
  endif()
else()
  set(musl_root "")
endif()
set(musl_lib "${musl_root}/usr/lib/${musl_triplet}")
set(musl_include "${musl_root}/usr/include/${musl_triplet}")
if(NOT EXISTS "${musl_lib}/libc.a")
  message(FATAL_ERROR "no musl for ${musl_triplet} in ${musl_lib}: install Debian's musl-dev for "
                      "the target's architecture (packaging/platforms names it)")
endif()

# The header search order of a musl GCC: libstdc++'s folders, musl's, GCC's own last. GCC's
# include-fixed folder is left out: it was fixed against glibc's headers.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -x c++ -E -v /dev/null
                OUTPUT_QUIET ERROR_VARIABLE search RESULT_VARIABLE status)
execute_process(COMMAND "${CMAKE_C_COMPILER}" -print-file-name=include
                OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${gcc_include}")
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not list its header folders")
endif()
string(REGEX MATCH "#include <[.][.][.]> search starts here:\n(.*)\nEnd of search list" search "${search}")
string(REGEX REPLACE "\n" ";" search "${CMAKE_MATCH_1}")
set(cxx_include_flags "")
foreach(line IN LISTS search)
  string(STRIP "${line}" line)
  if(line MATCHES "/c\\+\\+/")
    get_filename_component(line "${line}" ABSOLUTE)
    string(APPEND cxx_include_flags " -isystem ${line}")
  endif()
endforeach()
# libstdc++'s glibc configuration asks __GLIBC_PREREQ, which musl does not define.
set(c_flags "-nostdinc -isystem ${musl_include} -isystem ${gcc_include} -mmusl ${musl_options}")
set(CMAKE_C_FLAGS_INIT "${c_flags}")
set(CMAKE_CXX_FLAGS_INIT "-nostdinc${cxx_include_flags} ${c_flags} -include ${CMAKE_CURRENT_LIST_DIR}/musl-glibc-prereq.h")

# musl's start files and libc.a come first; libgcc stays GCC's own.
set(link_flags "-B${musl_lib} -L${musl_lib}")
if(musl_pie_rules)
  string(APPEND link_flags " -specs=${CMAKE_CURRENT_LIST_DIR}/musl-static-pie.rules")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")

# Nothing of the build machine or of a glibc sysroot is found for these programs.
set(CMAKE_FIND_ROOT_PATH "${musl_lib}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# These programs are only ever linked statically: CMake's own checks compile without linking, as
# there is no musl to link dynamically with, and the static PIE check links one of its own.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(ARRAY_TOOLS_STATIC ON CACHE BOOL "Link the programs statically" FORCE)
if(debian_qemu)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${debian_qemu}")
endif()
