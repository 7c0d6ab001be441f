# cmake -DCOMPILER=c++ -DSOURCE_DIR=... -DWORK_DIR=... [-DBASE_OPTIONS=...] [-DMEAN_OPTIONS=...]
#       [-DLINK_OPTIONS=...]
#       [-DEMULATOR=...] [-DEXE_SUFFIX=.exe] -P mean_under_compiler_options.cmake
#
# BASE_OPTIONS are the project's own floating-point options for the target; MEAN_OPTIONS go to
# mean.cpp alone: another C library's headers, as the static programs are built on musl, while
# the checker is built and linked as the suite is, since it needs the C++ runtime; LINK_OPTIONS the
# build's linker flags, EMULATOR what runs a program built for the target.
# Builds mean.cpp with COMPILER under option sets that change floating-point results, as a user's
# CXXFLAGS could, and requires of each build what the set allows: that mean.cpp refuses to compile,
# or that the means it computes are still exactly the strict ones. A set that the compiler does not
# accept at all is skipped.

# Each entry: OUTCOME|OPTIONS, OUTCOME one of exact, refused, either.
set(option_sets
  "exact|"
  "refused|-ffast-math"
  "refused|-Ofast"
  "refused|-ffinite-math-only"
  "either|-ffast-math -fno-finite-math-only"
  "either|-fassociative-math -fno-signed-zeros -fno-trapping-math"
  "either|-funsafe-math-optimizations"
  "either|-fno-signed-zeros"
  "either|-freciprocal-math"
  "either|-ffp-model=fast -fno-finite-math-only"
  "refused|-mfpmath=387")

set(refusal "mean needs (strict IEEE arithmetic|double intermediates without excess precision)")
set(mean_dir "${SOURCE_DIR}/mean")
set(tests_dir "${SOURCE_DIR}/tests")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/empty.cpp" "")

set(failures "")
get_filename_component(compiler_name "${COMPILER}" NAME)
set(checker "${WORK_DIR}/${compiler_name}-check.o")
execute_process(
  COMMAND "${COMPILER}" -std=c++20 -O2 ${BASE_OPTIONS} "-I${mean_dir}" -c
          "${tests_dir}/mean_under_compiler_options.cpp"
          -o "${checker}"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${compiler_name}: the checker does not compile:\n${err}")
endif()

foreach(entry IN LISTS option_sets)
  string(REGEX REPLACE "\\|.*" "" allowed "${entry}")
  string(REGEX REPLACE "^[^|]*\\|" "" options "${entry}")
  set(label "${compiler_name} -O3 ${options}")
  separate_arguments(options UNIX_COMMAND "${options}")

  execute_process(
    COMMAND "${COMPILER}" -std=c++20 -O3 ${BASE_OPTIONS} ${MEAN_OPTIONS} ${options} -fsyntax-only
            "${WORK_DIR}/empty.cpp"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(STATUS "${label}: not accepted by this compiler, skipped")
    continue()
  endif()

  # The options go last, as a user's flags would override the project's.
  set(object "${WORK_DIR}/${compiler_name}-mean.o")
  execute_process(
    COMMAND "${COMPILER}" -std=c++20 -O3 ${BASE_OPTIONS} ${MEAN_OPTIONS} "-I${mean_dir}" ${options} -c
            "${mean_dir}/mean.cpp"
            -o "${object}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    if(NOT err MATCHES "${refusal}")
      string(APPEND failures "${label}: failed to compile for another reason:\n${err}\n")
    elseif(allowed STREQUAL "exact")
      string(APPEND failures "${label}: refused, but must build\n")
    else()
      message(STATUS "${label}: refused")
    endif()
    continue()
  endif()
  if(allowed STREQUAL "refused")
    string(APPEND failures "${label}: compiled, but must be refused\n")
    continue()
  endif()

  set(program "${WORK_DIR}/${compiler_name}-mean-check${EXE_SUFFIX}")
  separate_arguments(link_options UNIX_COMMAND "${LINK_OPTIONS}")
  execute_process(COMMAND "${COMPILER}" ${link_options} "${checker}" "${object}" -o "${program}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(APPEND failures "${label}: does not link:\n${err}\n")
    continue()
  endif()
  execute_process(COMMAND ${EMULATOR} "${program}" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(APPEND failures "${label}: other means:\n${out}\n")
  else()
    message(STATUS "${label}: exact")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
