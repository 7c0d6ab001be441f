# The static toolchain of every Linux platform of packaging/platforms, for the row that
# ARRAY_TOOLS_PLATFORM names (platform.cmake): Debian's GCC for the row's triplet, compiling against
# musl (Debian's musl-dev for the row's musl triplet, under musl_root, /usr by default) in place of
# the target's glibc, so that the static programs hold a C library under the MIT licence and start
# in a few thousand instructions. libstdc++'s headers are the cross compiler's own, built for glibc:
# only its header-only parts may be used, which packaging/notices checks in every release, as it
# fails on any member of libstdc++.a or libsupc++.a in the link. What is built runs under the row's
# emulator (none for this machine's own architecture), which needs no sysroot for a static program.
#
# From the row: the processor, the triplets, the emulator, musl-options (flags Debian's own musl
# build uses for the target), pie-rules (where GCC's built-in link rules do not know -static-pie:
# musl-static-pie.rules adds rules that do) and musl-from ("built": packaging/musl-build makes the
# architecture's musl-dev from Debian's source, in the user's cache, as the machine's Debian release
# has none for it).
include("${CMAKE_CURRENT_LIST_DIR}/platform.cmake")
set(CMAKE_SYSTEM_PROCESSOR "${platform_processor}")
set(debian_triplet "${platform_triplet}")
set(musl_triplet "${platform_musl}")
string(REPLACE "," " " musl_options "${platform_musl_options}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER "${debian_triplet}-g++")
set(CMAKE_C_COMPILER "${debian_triplet}-gcc")

get_filename_component(musl_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
if(platform_musl_from STREQUAL "built")
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(musl_root "$ENV{XDG_CACHE_HOME}")
  else()
    set(musl_root "$ENV{HOME}/.cache")
  endif()
  set(musl_root "${musl_root}/array-tools/musl-${platform_debian}")
  # It keeps what it made while neither it, Debian's source nor the cross toolchain has changed,
  # and builds from the source that packaging/fetch put in the cache: it fetches nothing.
  execute_process(COMMAND "${musl_source_dir}/packaging/musl-build" "${platform_debian}" "${musl_root}"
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
if(platform_pie_rules STREQUAL "yes")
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
if(NOT platform_run STREQUAL "native")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${platform_run}")
endif()
