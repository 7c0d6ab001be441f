# Settings every target of this project shares. They go on the targets through one interface library,
# so nothing leaks into CMAKE_CXX_FLAGS or into code this project does not own.

# Hardening: what a distribution's build adds by default, here so that it holds without anyone
# exporting flags. Its own target, so that the benchmark's plain C programs get the same.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_library(array_tools_hardening INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  target_compile_options(array_tools_hardening INTERFACE
    -fstack-protector-strong -Wformat -Werror=format-security
    # The later map wins where both match: the build tree may sit inside the source tree.
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
  # Fortify works only with optimisation, and the sanitizers must see the plain functions to check
  # them. A level the builder chose in CXXFLAGS stays.
  if(NOT ARRAY_TOOLS_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(array_tools_hardening INTERFACE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  # --as-needed is not every toolchain's default; without it libstdc++ is loaded into every run.
  target_link_options(array_tools_hardening INTERFACE LINKER:-z,relro LINKER:-z,now LINKER:--as-needed)
endif()

add_library(array_tools_options INTERFACE)
target_compile_features(array_tools_options INTERFACE cxx_std_20)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(array_tools_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  # 32-bit x86 does its floating-point arithmetic on the x87 unit, in extended precision, unless told
  # to use SSE2; mean refuses to build without exact double arithmetic. So the programs ask for a
  # processor with SSE2 there (a Pentium 4 or later).
  # ARRAY_TOOLS_FP_OPTIONS is that choice, for the test that builds mean outside the targets too.
  set(ARRAY_TOOLS_FP_OPTIONS "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|x86_64|AMD64)$")
    set(ARRAY_TOOLS_FP_OPTIONS -msse2 -mfpmath=sse)
  endif()
  target_compile_options(array_tools_options INTERFACE ${ARRAY_TOOLS_FP_OPTIONS})
  if(ARRAY_TOOLS_SANITIZE)
    set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(array_tools_options INTERFACE ${sanitize_flags} -fno-omit-frame-pointer)
    target_link_options(array_tools_options INTERFACE ${sanitize_flags})
  endif()
  if(ARRAY_TOOLS_FUZZ)
    # Coverage feedback for the fuzzer from the code under test, not only from the fuzz target.
    target_compile_options(array_tools_options INTERFACE -fsanitize=fuzzer-no-link)
  endif()
endif()
target_link_libraries(array_tools_options INTERFACE array_tools_hardening)

# array_tools_library(TARGET SOURCE...): a static library of this project; its headers sit beside its
# sources.
function(array_tools_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE array_tools_options)
endfunction()

# array_tools_program(TARGET SOURCES file... [LIBRARIES lib...] [MAN_PAGE file.1]): one of the
# console programs, with the project's settings and, when ARRAY_TOOLS_STATIC is on, linked as a
# static PIE. With a MAN_PAGE, the program and its page (compressed) are installed.
function(array_tools_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAN_PAGE" "SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE array_tools_options ${arg_LIBRARIES})
  if(ARRAY_TOOLS_STATIC)
    # A static PIE keeps address-space randomisation. Given as a link item so that it comes after
    # the -pie of POSITION_INDEPENDENT_CODE, which would otherwise win.
    target_link_libraries(${target} PRIVATE -static-pie)
  endif()
  if(arg_MAN_PAGE)
    install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    if(CMAKE_STRIP)
      # A stripped install drops .comment too (the compilers' version strings), as Debian's own
      # strip step does.
      set(installed "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()")
    endif()
    array_tools_gzip(${arg_MAN_PAGE} ${target}_man page)
    install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endfunction()

# array_tools_gzip(FILE TARGET OUT_VAR): builds FILE.gz in the current binary folder with TARGET,
# and sets OUT_VAR to its path; where there is no gzip, to FILE itself. -n leaves out the name and
# time, so the bytes depend on the content alone.
find_program(ARRAY_TOOLS_GZIP gzip)
function(array_tools_gzip file target out_var)
  if(NOT ARRAY_TOOLS_GZIP)
    set(${out_var} "${CMAKE_CURRENT_SOURCE_DIR}/${file}" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name "${file}" NAME)
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  add_custom_command(OUTPUT "${copy}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/${file}" "${copy}"
    COMMAND "${ARRAY_TOOLS_GZIP}" -9nf "${copy}"
    DEPENDS "${file}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${copy}.gz")
  set(${out_var} "${copy}.gz" PARENT_SCOPE)
endfunction()
