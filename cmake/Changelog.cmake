# The one reading of packaging/changelog's top entry, for the configure (the man pages' date, the
# copyright's contact), for CPack (the package's maintainer, and whether it may be made) and, run
# with `cmake -P`, for packaging/release (the version and the maintainer). It reads the fields that
# dpkg-parsechangelog reads from a well-formed entry, with CMake alone, so that a build off Debian
# says what one on Debian says. The entry's moment, as seconds, is needed only as the
# SOURCE_DATE_EPOCH of a package or a release, which dpkg-parsechangelog gives where they are made
# (packaging/release-entry.cmake, packaging/release).
#
#   cmake [-DCHANGELOG=FILE] [-DRELEASE=ON] [-DPROJECT_VERSION=VERSION] -P cmake/Changelog.cmake
#
# prints the top entry's Version, Distribution, Maintainer and Date (the entry's own day, as
# YYYY-MM-DD), one "Field: value" a line, and a Problem line where the entry is not well formed.
# With RELEASE it fails instead, saying what to fix, unless the entry may be released as the
# project's version (CMakeLists.txt's, unless PROJECT_VERSION is given).

# Who signs every release: the top entry's maintainer line must name exactly this.
set(ARRAY_TOOLS_MAINTAINER "array-tools maintainers <maintainers@array-tools.invalid>")
# Where the releases' APT repository is published, each release in place of the last; users'
# sources name it (README.md). The committed one, in .invalid, is for builds nobody publishes.
set(ARRAY_TOOLS_REPOSITORY "https://array-tools.invalid/apt/")

# array_tools_read_changelog(FILE PREFIX): sets PREFIX_VERSION, PREFIX_DISTRIBUTION,
# PREFIX_MAINTAINER and PREFIX_DATE (YYYY-MM-DD, the day the entry says) from FILE's top entry, each
# empty where the entry lacks it, and PREFIX_PROBLEM to what is wrong with the entry's format, or
# empty. The entry's header line is "SOURCE (VERSION) DISTRIBUTION...; urgency=...", its
# maintainer line " -- NAME <EMAIL>  [DAY, ]DD MON YYYY HH:MM:SS +HHMM".
function(array_tools_read_changelog file prefix)
  foreach(name IN ITEMS version distribution maintainer date problem)
    set(${name} "")
  endforeach()
  set(text "")
  if(EXISTS "${file}")
    file(READ "${file}" text)
  else()
    set(problem "${file} does not exist")
  endif()
  string(REGEX REPLACE "^[ \t\n]+" "" text "${text}")
  if(problem)
  elseif(text MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^ ()]+)\\) ([^;\n]+);[^\n]*")
    set(version "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" distribution)
    string(REGEX REPLACE "[ \t]+" " " distribution "${distribution}")
  else()
    set(problem "the top entry's first line is not \"SOURCE (VERSION) DISTRIBUTION; urgency=...\"")
  endif()
  # The top entry ends where the next one's header line starts.
  string(REGEX REPLACE "^[^\n]+" "" body "${text}")
  string(REGEX REPLACE "\n[^ \t\n].*" "" body "${body}")
  if(problem)
  elseif(NOT body MATCHES "\n -- ([^\n]*)")
    set(problem "the top entry has no maintainer line")
  elseif(NOT CMAKE_MATCH_1 MATCHES "^(.*<[^>]*>)(  ?)([^ ].*)$")
    set(problem "the top entry's maintainer line is not \" -- NAME <EMAIL>  DAY, DD MON YYYY HH:MM:SS +HHMM\"")
  else()
    set(maintainer "${CMAKE_MATCH_1}")
    if(NOT CMAKE_MATCH_2 STREQUAL "  ")
      set(problem "the top entry's maintainer line wants two spaces before its date")
    endif()
    # What dpkg-parsechangelog reads as a date. It carries a 31 February into March, which the man
    # pages would show as written; dch writes no such date.
    if(CMAKE_MATCH_3 MATCHES "^([A-Z][a-z][a-z], )?(0?[1-9]|[12][0-9]|3[01]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] [+-][0-9][0-9][0-9][0-9]$")
      set(year "${CMAKE_MATCH_4}")
      set(month "${CMAKE_MATCH_3}")
      string(REGEX REPLACE "^([0-9])$" "0\\1" day "${CMAKE_MATCH_2}")
      if("Jan01Feb02Mar03Apr04May05Jun06Jul07Aug08Sep09Oct10Nov11Dec12" MATCHES "${month}([0-9][0-9])")
        set(date "${year}-${CMAKE_MATCH_1}-${day}")
      endif()
    endif()
    if(NOT date AND NOT problem)
      set(problem "the top entry's maintainer line has no date \"DAY, DD MON YYYY HH:MM:SS +HHMM\"")
    endif()
  endif()
  foreach(field IN ITEMS version distribution maintainer date problem)
    string(TOUPPER "${field}" upper)
    set(${prefix}_${upper} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# array_tools_release_refusals(PREFIX PROJECT_VERSION OUT_VAR): sets OUT_VAR to why the entry read
# into PREFIX may not be released as PROJECT_VERSION, each reason with what fixes it, one a line;
# empty where it may.
function(array_tools_release_refusals prefix project_version out_var)
  set(refusals "")
  set(what "packaging/changelog: the top entry")
  set(recipe "as HACKING.md's \"Cutting a release\" says")
  if(${prefix}_PROBLEM)
    string(APPEND refusals "\n${what} is not in Debian's format (${${prefix}_PROBLEM}). Write it with dch ${recipe}")
  endif()
  if(${prefix}_DISTRIBUTION STREQUAL "UNRELEASED")
    string(APPEND refusals "\n${what} (${${prefix}_VERSION}) is UNRELEASED: finish it with `dch -r` ${recipe}")
  endif()
  # A field that the entry lacks is told of by its problem alone.
  if(${prefix}_PROBLEM AND NOT ${prefix}_MAINTAINER)
  elseif(NOT ${prefix}_MAINTAINER STREQUAL ARRAY_TOOLS_MAINTAINER)
    string(APPEND refusals "\n${what} is signed by \"${${prefix}_MAINTAINER}\", not by the project's maintainer \"${ARRAY_TOOLS_MAINTAINER}\": correct its maintainer line, or write the entry again with DEBFULLNAME and DEBEMAIL set to that name and address, ${recipe}")
  endif()
  set(version "${${prefix}_VERSION}")
  if(version STREQUAL project_version OR (${prefix}_PROBLEM AND NOT version))
  elseif(version MATCHES "^[0-9.]+$" AND version VERSION_LESS project_version)
    string(APPEND refusals "\n${what} is version ${version}, older than the project's ${project_version} (CMakeLists.txt): add the entry for ${project_version} at the top with `dch -v ${project_version}` ${recipe}")
  elseif(version MATCHES "^[0-9.]+$")
    string(APPEND refusals "\n${what} is version ${version}, newer than the project's ${project_version}: set `project(array-tools VERSION ${version})` in CMakeLists.txt")
  else()
    string(APPEND refusals "\n${what} is version \"${version}\", the project's is ${project_version} (CMakeLists.txt): make them the same")
  endif()
  string(STRIP "${refusals}" refusals)
  set(${out_var} "${refusals}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED CHANGELOG)
    set(CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog")
  endif()
  array_tools_read_changelog("${CHANGELOG}" entry)
  if(RELEASE)
    if(NOT DEFINED PROJECT_VERSION)
      file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" project_file)
      if(NOT project_file MATCHES "\nproject\\([^)]*VERSION[ \t\n]+([^ \t\n)]+)")
        message(FATAL_ERROR "CMakeLists.txt: no project(... VERSION ...)")
      endif()
      set(PROJECT_VERSION "${CMAKE_MATCH_1}")
    endif()
    array_tools_release_refusals(entry "${PROJECT_VERSION}" refusals)
    if(refusals)
      message(FATAL_ERROR "${refusals}")
    endif()
  endif()
  foreach(field IN ITEMS Version Distribution Maintainer Date Problem)
    string(TOUPPER "${field}" upper)
    if(NOT field STREQUAL "Problem" OR entry_PROBLEM)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${field}: ${entry_${upper}}")
    endif()
  endforeach()
endif()
