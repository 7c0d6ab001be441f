# Settings every target of this project shares. They go on the targets through one interface library,
# so nothing leaks into CMAKE_CXX_FLAGS or into code this project does not own.

add_library(array_tools_options INTERFACE)
target_compile_features(array_tools_options INTERFACE cxx_std_20)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(array_tools_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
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

# array_tools_program(TARGET SOURCE...): one of the console programs, with the project's settings and,
# when ARRAY_TOOLS_STATIC is on, linked statically.
function(array_tools_program target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE array_tools_options)
  if(ARRAY_TOOLS_STATIC)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
