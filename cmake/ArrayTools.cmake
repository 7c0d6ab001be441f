# Settings every target of this project shares. They go on the targets through one interface library,
# so nothing leaks into CMAKE_CXX_FLAGS or into code this project does not own.

add_library(array_tools_options INTERFACE)
target_compile_features(array_tools_options INTERFACE cxx_std_20)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(array_tools_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  # 32-bit x86 does its floating-point arithmetic on the x87 unit, in extended precision, unless told
  # to use SSE2; mean refuses to build without exact double arithmetic. So the programs ask for a
  # processor with SSE2 there (a Pentium 4 or later).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|x86_64|AMD64)$")
    set(ARRAY_TOOLS_X86_32 ON)
    target_compile_options(array_tools_options INTERFACE -msse2 -mfpmath=sse)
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

# array_tools_library(TARGET SOURCE...): a static library of this project; its headers sit beside its
# sources.
function(array_tools_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE array_tools_options)
endfunction()

# array_tools_program(TARGET SOURCES file... [LIBRARIES lib...] [MAN_PAGE file.1]): one of the
# console programs, with the project's settings and, when ARRAY_TOOLS_STATIC is on, linked
# statically. With a MAN_PAGE, the program and its page are installed.
function(array_tools_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAN_PAGE" "SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE array_tools_options ${arg_LIBRARIES})
  if(ARRAY_TOOLS_STATIC)
    target_link_options(${target} PRIVATE -static)
  endif()
  if(arg_MAN_PAGE)
    install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES ${arg_MAN_PAGE} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endfunction()
