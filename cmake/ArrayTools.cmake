# Settings every target of this project shares. They go on the targets through interface libraries
# and the helper functions below, so nothing leaks into CMAKE_CXX_FLAGS, into global properties or
# into code this project does not own.
include(CheckCXXSourceCompiles)
include(CheckPIESupported)
include(CMakePushCheckState)
check_pie_supported()

# array_tools_check_compiles(VAR SOURCE [FLAGS flag...] [LINK_OPTIONS option...]): VAR is whether
# SOURCE compiles and links with those flags on top of the build's, its build type's included. It is
# asked again at every configure, so that a changed compiler or CMAKE_CXX_FLAGS is seen; the
# builder's own CMAKE_REQUIRED_* settings are neither used nor lost.
function(array_tools_check_compiles var source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FLAGS;LINK_OPTIONS")
  cmake_push_check_state(RESET)
  list(JOIN arg_FLAGS " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${arg_LINK_OPTIONS})
  set(CMAKE_TRY_COMPILE_CONFIGURATION "${CMAKE_BUILD_TYPE}")
  unset(${var} CACHE)
  check_cxx_source_compiles("${source}" ${var})
  cmake_pop_check_state()
endfunction()

# array_tools_check_static_pie(): ARRAY_TOOLS_HAS_STATIC_PIE is whether -static-pie links a real
# static PIE: a position-independent program with neither a program interpreter nor a NEEDED
# entry. A link that succeeds is not enough: where GCC's built-in link rules do not know
# -static-pie (GCC 12 on Arm, MIPS and RISC-V), or a file of rules overrides them, it quietly makes
# a dynamic PIE that needs a loader the target may not have. Asked again at every configure, as the
# checks above.
function(array_tools_check_static_pie)
  set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/array_tools_static_pie")
  file(WRITE "${dir}/main.cpp" "int main() { return 0; }\n")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
  try_compile(linked "${dir}/build" SOURCES "${dir}/main.cpp"
    COMPILE_DEFINITIONS -fPIE LINK_OPTIONS -static-pie
    COPY_FILE "${dir}/program" OUTPUT_VARIABLE log)
  set(found OFF)
  set(why "-static-pie does not link")
  if(linked AND NOT CMAKE_READELF)
    set(why "no readelf to check the program with")
  elseif(linked)
    execute_process(COMMAND "${CMAKE_READELF}" -hldW "${dir}/program"
                    OUTPUT_VARIABLE elf RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(why "readelf cannot read the program")
    elseif(NOT elf MATCHES "Type: +DYN")
      set(why "the program is not position-independent")
    elseif(elf MATCHES "INTERP|\\(NEEDED\\)")
      set(why "the program needs a program interpreter or a shared library")
    else()
      set(found ON)
    endif()
  endif()
  if(found)
    message(STATUS "Static PIE: yes")
  else()
    message(STATUS "Static PIE: no (${why})")
  endif()
  set(ARRAY_TOOLS_HAS_STATIC_PIE ${found} CACHE INTERNAL "Whether -static-pie links a real static PIE")
endfunction()

# The configurations whose binaries are meant to be shipped: optimised, so fortify works, and with
# the build's paths mapped away. A developer's Debug build keeps its real paths for the debugger.
set(ARRAY_TOOLS_SHIPPED_CONFIGS "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")

# Hardening: what a distribution's build adds by default, here so that it holds without anyone
# exporting flags. Its own target, so that the benchmark's plain C programs get the same.
add_library(array_tools_hardening INTERFACE)

# Position-independent programs, so that address-space randomisation covers them too. A static PIE
# needs the C library's rcrt1.o and link rules that know -static-pie: where either is lacking, a
# static build links plain static programs instead.
set(pie ON)
if(ARRAY_TOOLS_STATIC)
  array_tools_check_static_pie()
  if(NOT ARRAY_TOOLS_HAS_STATIC_PIE)
    message(STATUS "No static PIE with this C library: the programs are linked static, not PIE")
    set(pie OFF)
  endif()
endif()
# Every target that links the hardening takes this as its POSITION_INDEPENDENT_CODE.
set_property(TARGET array_tools_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ${pie})

# The flags are GCC's and Clang's for the systems whose programs are ELF files.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND UNIX AND NOT APPLE AND NOT CYGWIN)
  target_compile_options(array_tools_hardening INTERFACE
    -fstack-protector-strong -Wformat -Werror=format-security
    # The later map wins where both match: the build tree may sit inside the source tree.
    "$<${ARRAY_TOOLS_SHIPPED_CONFIGS}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
    "$<${ARRAY_TOOLS_SHIPPED_CONFIGS}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
  # Fortify works only with optimisation, and the sanitizers must see the plain functions to check
  # them. A level that the compiler sets by default (Ubuntu's GCC sets 3 when it optimises) or
  # that the builder's flags set stays: a define here would lower it, or clash with it.
  array_tools_check_compiles(ARRAY_TOOLS_FORTIFY_UNSET [[
#ifdef _FORTIFY_SOURCE
#error a fortify level is set already
#endif
int main() { return 0; }]] FLAGS -O2)
  if(ARRAY_TOOLS_FORTIFY_UNSET AND NOT ARRAY_TOOLS_SANITIZE)
    target_compile_definitions(array_tools_hardening INTERFACE
      "$<${ARRAY_TOOLS_SHIPPED_CONFIGS}:_FORTIFY_SOURCE=2>")
  endif()
  # --as-needed is not every toolchain's default; without it libstdc++ is loaded into every run.
  target_link_options(array_tools_hardening INTERFACE LINKER:-z,relro LINKER:-z,now LINKER:--as-needed)
endif()

add_library(array_tools_options INTERFACE)
target_compile_features(array_tools_options INTERFACE cxx_std_20)
# A developer's build has libstdc++ check its preconditions, std::array's indexing among them, so
# that the suite stops on an index out of bounds that would otherwise read a neighbour quietly.
target_compile_definitions(array_tools_options INTERFACE "$<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>")

# 32-bit x86 does its floating-point arithmetic on the x87 unit, in extended precision, unless told
# to use SSE2; mean refuses to build without exact double arithmetic. These options go only to what
# computes the means, so that array_search runs on any x86 processor; array_mean needs one with
# SSE2 (a Pentium 4 or later), which its package and archive say.
set(ARRAY_TOOLS_FP_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(array_tools_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|x86_64|AMD64)$")
    set(ARRAY_TOOLS_FP_OPTIONS -msse2 -mfpmath=sse)
  endif()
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

# array_tools_library(TARGET SOURCES file... [LIBRARIES lib...] [COMPILE_OPTIONS option...]): a
# static library of this project; its headers sit beside its sources.
function(array_tools_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;COMPILE_OPTIONS")
  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE array_tools_options ${arg_LIBRARIES})
  target_compile_options(${target} PRIVATE ${arg_COMPILE_OPTIONS})
endfunction()

# array_tools_program(TARGET SOURCES file... [LIBRARIES lib...] [INSTALL MAN_PAGE page.1.in]): one
# of the console programs, with the project's settings and, when ARRAY_TOOLS_STATIC is on, linked
# statically. With INSTALL, the program and its man page are installed; the page is made from
# page.1.in with the project's version and release date, and compressed.
function(array_tools_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "INSTALL" "MAN_PAGE" "SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE array_tools_options ${arg_LIBRARIES})
  if(ARRAY_TOOLS_STATIC AND ARRAY_TOOLS_HAS_STATIC_PIE)
    # Given as a link item so that it comes after the -pie of POSITION_INDEPENDENT_CODE, which
    # would otherwise win.
    target_link_libraries(${target} PRIVATE -static-pie)
  elseif(ARRAY_TOOLS_STATIC)
    target_link_libraries(${target} PRIVATE -static)
  endif()
  if(NOT arg_INSTALL)
    return()
  endif()
  if(NOT arg_MAN_PAGE)
    message(FATAL_ERROR "array_tools_program(${target} INSTALL): an installed program needs its MAN_PAGE")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  # A stripped install drops .comment too (the compilers' version strings), as Debian's own strip
  # step does, where the strip can: Apple's has no --remove-section. It runs last, and a PE image's
  # strip (binutils') writes the time of now into it, unless SOURCE_DATE_EPOCH gives one: none, so
  # that a Windows program's bytes follow from its source alone, as the zip's NOTICES promises
  # whoever builds it again.
  if(CMAKE_STRIP)
    set(installed "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0
        \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\" RESULT_VARIABLE status ERROR_VARIABLE error)
      if(NOT status EQUAL 0)
        message(STATUS \"The .comment section stays: \${error}\")
      endif()
    endif()")
  endif()
  string(REGEX REPLACE "\\.in$" "" page_name "${arg_MAN_PAGE}")
  configure_file("${arg_MAN_PAGE}" "${page_name}" @ONLY)
  array_tools_gzip("${CMAKE_CURRENT_BINARY_DIR}/${page_name}" ${target}_man page)
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()

# array_tools_gzip(FILE TARGET OUT_VAR): builds FILE.gz in the current binary folder with TARGET,
# and sets OUT_VAR to its path; where there is no gzip, to FILE itself. A relative FILE is in the
# current source folder. -n leaves out the name and time, so the bytes depend on the content alone.
find_program(ARRAY_TOOLS_GZIP gzip)
function(array_tools_gzip file target out_var)
  get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARRAY_TOOLS_GZIP)
    set(${out_var} "${file}" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name "${file}" NAME)
  set(gzipped "${CMAKE_CURRENT_BINARY_DIR}/${name}.gz")
  add_custom_command(OUTPUT "${gzipped}"
    COMMAND "${ARRAY_TOOLS_GZIP}" -9n -c "${file}" > "${gzipped}"
    DEPENDS "${file}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${gzipped}")
  set(${out_var} "${gzipped}" PARENT_SCOPE)
endfunction()
