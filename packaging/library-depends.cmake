# Run by CPack on its staging tree before it packs it: the package depends on each library package
# its programs were linked against, from the version that brought the newest symbol version they
# use, which is what dpkg-shlibdeps finds in those packages' symbols files for a native build. Read
# from the programs themselves, so that a cross build gets the same, rather than the cross
# libraries' own versions or their packages' names.
#
# Each library the programs may need: its Debian package, on every architecture this project
# builds, and the prefix of its symbol versions, whose number is that package version.
set(libraries
  "libc\\.so\\.6|libc6|GLIBC_"
  "libm\\.so\\.6|libc6|GLIBC_"
  "ld-.*\\.so\\.[0-9]+|libc6|GLIBC_"
  "libgcc_s\\.so\\.1|libgcc-s1|GCC_")

# package_of LIBRARY PACKAGE_VAR PREFIX_VAR
function(package_of library package_var prefix_var)
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 pattern)
    if(library MATCHES "^${pattern}$")
      list(GET entry 1 package)
      list(GET entry 2 prefix)
      set(${package_var} "${package}" PARENT_SCOPE)
      set(${prefix_var} "${prefix}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "a program needs ${library}, whose Debian package this project does not know")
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
