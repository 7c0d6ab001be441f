# cmake -DSOURCE_DIR=DIR -DWORK_DIR=DIR -DCOMPILER=c++ -DGENERATOR=Ninja -P fortify_follows_the_flags.cmake
#
# The _FORTIFY_SOURCE level the project's code is compiled with follows the builder's
# CMAKE_CXX_FLAGS when one build folder is configured again and again, as a builder does: a level
# given there is the only one on every compile line, and without it the build's own level comes
# back. A level remembered from the configure before would double the define, or drop it.

# levels(OUT FLAGS): configures the scratch build with CMAKE_CXX_FLAGS=FLAGS and sets OUT to the
# -D_FORTIFY_SOURCE options of its compile lines, as the distinct sets that the lines hold ("none"
# for a line without one).
function(levels out flags)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
            -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
            "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_CXX_FLAGS=${flags}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The configure with CMAKE_CXX_FLAGS=\"${flags}\" failed:\n${output}")
  endif()
  file(STRINGS "${WORK_DIR}/compile_commands.json" commands REGEX "\"command\":")
  set(sets "")
  foreach(command IN LISTS commands)
    string(REGEX MATCHALL "-D_FORTIFY_SOURCE=[0-9]*" defines "${command}")
    list(JOIN defines " " defines)
    if(NOT defines)
      set(defines none)
    endif()
    list(APPEND sets "${defines}")
  endforeach()
  list(REMOVE_DUPLICATES sets)
  set(${out} "${sets}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
levels(own "")
levels(given -D_FORTIFY_SOURCE=3)
levels(own_again "")
set(failures "")
list(LENGTH own own_sets)
if(NOT own_sets EQUAL 1 OR own MATCHES " ")
  string(APPEND failures "\nwithout a level in the flags, the compile lines hold ${own}, not one level or none")
endif()
if(NOT given STREQUAL "-D_FORTIFY_SOURCE=3")
  string(APPEND failures "\nwith -D_FORTIFY_SOURCE=3 in the flags, after a configure without: ${given}")
endif()
if(NOT own_again STREQUAL own)
  string(APPEND failures "\nwithout a level again, after a configure with one: ${own_again}, at first ${own}")
endif()
if(failures)
  message(FATAL_ERROR "The fortify level does not follow CMAKE_CXX_FLAGS:${failures}")
endif()
message(STATUS "The fortify level follows CMAKE_CXX_FLAGS: ${own}, ${given}, ${own_again}")
