# The one reading of packaging/changelog's top entry, for the configure (the man pages' date, the
# copyright's contact), for CPack (the package's maintainer and date) and, run with `cmake -P`, for
# packaging/release (the version and SOURCE_DATE_EPOCH). dpkg-parsechangelog reads it where dpkg-dev
# is installed; elsewhere (Fedora, Arch, macOS) the parser below reads the same fields, so that a
# package made off Debian says what one made on Debian says.
#
#   cmake [-DCHANGELOG=FILE] [-DRELEASE=ON] [-DPROJECT_VERSION=VERSION] -P cmake/Changelog.cmake
#
# prints the top entry's Version, Distribution, Maintainer, Timestamp and Date (the UTC day of the
# timestamp), one "Field: value" a line, and a Problem line where the entry is not well formed. With
# RELEASE it fails instead, saying what to fix, unless the entry may be released as the project's
# version (CMakeLists.txt's, unless PROJECT_VERSION is given).

# Who signs every release: the top entry's maintainer line must name exactly this.
set(ARRAY_TOOLS_MAINTAINER "array-tools maintainers <maintainers@array-tools.invalid>")

# Given empty, as CI does to try the parser below on a Debian machine, it stays unused.
if(NOT DEFINED ARRAY_TOOLS_DPKG_PARSECHANGELOG)
  find_program(ARRAY_TOOLS_DPKG_PARSECHANGELOG dpkg-parsechangelog)
endif()

# array_tools_read_changelog(FILE PREFIX): sets PREFIX_VERSION, PREFIX_DISTRIBUTION,
# PREFIX_MAINTAINER, PREFIX_TIMESTAMP (seconds since the epoch) and PREFIX_DATE (YYYY-MM-DD, in UTC)
# from FILE's top entry, each empty where the entry lacks it, and PREFIX_PROBLEM to what is wrong
# with the entry's format, or empty.
function(array_tools_read_changelog file prefix)
  if(NOT EXISTS "${file}")
    foreach(field IN ITEMS VERSION DISTRIBUTION MAINTAINER TIMESTAMP DATE)
      set(${prefix}_${field} "" PARENT_SCOPE)
    endforeach()
    set(${prefix}_PROBLEM "${file} does not exist" PARENT_SCOPE)
    return()
  endif()
  if(ARRAY_TOOLS_DPKG_PARSECHANGELOG)
    _array_tools_changelog_by_dpkg("${file}")
  else()
    _array_tools_changelog_by_cmake("${file}")
  endif()
  set(date "")
  if(timestamp MATCHES "^[0-9]+$")
    # string(TIMESTAMP) formats SOURCE_DATE_EPOCH where it is set: the entry's own moment, in UTC.
    # An empty SOURCE_DATE_EPOCH is not an unset one.
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${timestamp}")
    string(TIMESTAMP date "%Y-%m-%d" UTC)
    if(DEFINED saved_epoch)
      set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
    else()
      unset(ENV{SOURCE_DATE_EPOCH})
    endif()
  elseif(NOT problem)
    set(problem "the top entry's maintainer line has no date")
  endif()
  foreach(field IN ITEMS version distribution maintainer timestamp date problem)
    string(TOUPPER "${field}" upper)
    set(${prefix}_${upper} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# In the C locale, so that its warnings and fields are not translated.
macro(_array_tools_changelog_by_dpkg file)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C --unset=LANGUAGE
            "${ARRAY_TOOLS_DPKG_PARSECHANGELOG}" -l "${file}"
    OUTPUT_VARIABLE entry ERROR_VARIABLE problem RESULT_VARIABLE status)
  string(STRIP "${problem}" problem)
  string(REGEX REPLACE "  +" " " problem "${problem}")
  if(NOT status EQUAL 0 AND NOT problem)
    set(problem "dpkg-parsechangelog failed: ${status}")
  endif()
  foreach(field IN ITEMS Version Distribution Maintainer Timestamp)
    string(TOLOWER "${field}" name)
    set(${name} "")
    if("\n${entry}" MATCHES "\n${field}: ([^\n]*)")
      set(${name} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endmacro()

# The fields as dpkg-parsechangelog reads them from a well-formed entry: the header line
# "SOURCE (VERSION) DISTRIBUTION...; urgency=...", then the maintainer line of the same entry,
# " -- NAME <EMAIL>  [DAY, ]DD MON YYYY HH:MM:SS +HHMM".
macro(_array_tools_changelog_by_cmake file)
  file(READ "${file}" text)
  foreach(name IN ITEMS version distribution maintainer timestamp problem)
    set(${name} "")
  endforeach()
  string(REGEX REPLACE "^[ \t\n]+" "" text "${text}")
  if(text MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^ ()]+)\\) ([^;\n]+);[^\n]*")
    set(version "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" distribution)
    string(REGEX REPLACE "[ \t]+" " " distribution "${distribution}")
  else()
    set(problem "the top entry's first line is not \"SOURCE (VERSION) DISTRIBUTION; urgency=...\"")
  endif()
  # The top entry ends where the next one's header line starts.
  string(FIND "${text}" "\n" header_end)
  set(body "")
  if(header_end GREATER 0)
    string(SUBSTRING "${text}" ${header_end} -1 body)
  endif()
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
    if(CMAKE_MATCH_3 MATCHES "^([A-Z][a-z][a-z], )?([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-][0-9][0-9][0-9][0-9])$")
      _array_tools_epoch_seconds(timestamp "${CMAKE_MATCH_4}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_2}"
        "${CMAKE_MATCH_5}" "${CMAKE_MATCH_6}" "${CMAKE_MATCH_7}" "${CMAKE_MATCH_8}")
    endif()
  endif()
endmacro()

# _array_tools_epoch_seconds(OUT_VAR YEAR MON DAY HOUR MINUTE SECOND ZONE): the moment, in a
# zone "+HHMM" or "-HHMM", as seconds since the epoch. The days before the date are counted in years
# that start on 1 March, so that a leap day comes last (Howard Hinnant's days_from_civil).
function(_array_tools_epoch_seconds out_var year mon day hour minute second zone)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${mon}" month)
  if(month LESS 0)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  if(month LESS 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 10")
  else()
    math(EXPR month "${month} - 2")
  endif()
  if(NOT zone MATCHES "^([+-])([0-9][0-9])([0-9][0-9])$")
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  set(sign "${CMAKE_MATCH_1}")
  set(zone_hours "${CMAKE_MATCH_2}")
  set(zone_minutes "${CMAKE_MATCH_3}")
  # math() would read "08" as octal.
  foreach(number IN ITEMS day hour minute second zone_hours zone_minutes)
    string(REGEX REPLACE "^0([0-9])$" "\\1" ${number} "${${number}}")
  endforeach()
  # What dpkg-parsechangelog refuses to read as a date; it carries a 31 February into March.
  if(day LESS 1 OR day GREATER 31 OR hour GREATER 23 OR minute GREATER 59 OR second GREATER 59)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400
                  + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
  # East of Greenwich the local time is ahead of UTC.
  math(EXPR seconds "((${days} * 24 + ${hour}) * 60 + ${minute}) * 60 + ${second}
                     ${sign} -1 * (${zone_hours} * 3600 + ${zone_minutes} * 60)")
  set(${out_var} "${seconds}" PARENT_SCOPE)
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
  foreach(field IN ITEMS Version Distribution Maintainer Timestamp Date Problem)
    string(TOUPPER "${field}" upper)
    if(NOT field STREQUAL "Problem" OR entry_PROBLEM)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${field}: ${entry_${upper}}")
    endif()
  endforeach()
endif()
