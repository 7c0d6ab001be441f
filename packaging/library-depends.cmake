# Run by CPack on its staging tree before it packs it: the package depends on each library package
# its programs were linked against, from the version that brought the newest symbol version they
# use, which is what dpkg-shlibdeps finds in those packages' symbols files for a native build. Read
# from the programs themselves, so that a cross build gets the same, rather than the cross
# libraries' own versions or their packages' names.
#
# The libraries whose package is known, for any architecture this project builds: the pattern of
# their names, their Debian package, and the prefix of its symbol versions, whose number is that
# package version. Another library (such as a loader that only the programs' interpreter names) is
# looked up in the target's libraries: its Debian package is the one that holds it, with its cross
# packages' suffix (-ARCH-cross) taken off, and must be one of those below.
set(libraries
  "libc\\.so\\.6|libc6|GLIBC_"
  "libm\\.so\\.6|libc6|GLIBC_"
  "ld-.*\\.so\\.[0-9]+|libc6|GLIBC_"
  "libgcc_s\\.so\\.1|libgcc-s1|GCC_")

# package_of LIBRARY PACKAGE_VAR PREFIX_VAR
function(package_of library package_var prefix_var)
  set(package "")
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 pattern)
    if(library MATCHES "^${pattern}$")
      list(GET entry 1 package)
      break()
    endif()
  endforeach()
  if(NOT package)
    package_holding("${library}" package)
  endif()
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 1 known)
    if(package STREQUAL known)
      list(GET entry 2 prefix)
      set(${package_var} "${package}" PARENT_SCOPE)
      set(${prefix_var} "${prefix}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "a program needs ${library}, from the Debian package ${package}, "
    "whose symbol versions this project does not know")
endfunction()

# package_holding LIBRARY PACKAGE_VAR: the Debian package of the target's LIBRARY, from dpkg's
# record of the file: where the compiler finds it, or for the loader, the programs' interpreter in
# the target's sysroot (Debian's /usr/TRIPLET; a native build's is /).
function(package_holding library package_var)
  execute_process(COMMAND "${CPACK_ARRAY_TOOLS_CXX_COMPILER}" "-print-file-name=${library}"
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # The compiler gives back the bare name when it finds no such file.
  if(NOT IS_ABSOLUTE "${path}" AND interpreter MATCHES "/${library}$")
    set(path "${CPACK_ARRAY_TOOLS_SYSROOT}${interpreter}")
  endif()
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "a program needs ${library}, which the compiler does not find")
  endif()
  # dpkg knows the path that the package installs, not the one through a symbolic link, so the
  # ../ are only taken out.
  cmake_path(NORMAL_PATH path)
  # In the C locale, so that the line to parse is dpkg's own.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C dpkg-query -S "${path}"
    OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
    message(FATAL_ERROR
      "a program needs ${library} (${path}), which no single Debian package holds")
  endif()
  string(REGEX REPLACE "-[a-z0-9]+-cross$" "" package "${CMAKE_MATCH_1}")
  set(${package_var} "${package}" PARENT_SCOPE)
endfunction()

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(packages "")
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  # Untranslated: its words are parsed below.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C --unset=LANGUAGE
                          "${CPACK_ARRAY_TOOLS_READELF}" -dVW "${program}"
    OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CPACK_ARRAY_TOOLS_READELF}" -lW "${program}"
    OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
  set(interpreter "")
  if(headers MATCHES "Requesting program interpreter: ([^]\n]+)\\]")
    set(interpreter "${CMAKE_MATCH_1}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]\n]+\\]" needed "${dynamic}")
  foreach(library IN LISTS needed)
    string(REGEX REPLACE "^Shared library: \\[(.*)\\]$" "\\1" library "${library}")
    package_of("${library}" package prefix)
    list(APPEND packages ${package})
  endforeach()
  # The version needs: each "File: LIBRARY" is followed by the "Name: VERSION"s it must provide.
  string(REGEX MATCHALL "(File|Name): [^ \n]+" needs "${dynamic}")
  foreach(need IN LISTS needs)
    if(need MATCHES "^File: (.+)$")
      package_of("${CMAKE_MATCH_1}" package prefix)
    elseif(need MATCHES "^Name: ${prefix}([0-9.]+)$"
           AND CMAKE_MATCH_1 VERSION_GREATER "${newest_${package}}")
      set(newest_${package} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)
if(NOT packages)
  message(FATAL_ERROR "no program in the package is dynamically linked")
endif()
set(depends "")
foreach(package IN LISTS packages)
  if(DEFINED newest_${package})
    list(APPEND depends "${package} (>= ${newest_${package}})")
  else()
    list(APPEND depends "${package}")
  endif()
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
