# packaging/changelog's top entry. Its format is Debian's, and only dpkg-parsechangelog (Debian's
# dpkg-dev) reads it, where a package or a release is made: CPack (packaging/release-entry.cmake)
# and packaging/release. A build needs only the man pages' date, on any system, and reads only that.
#
#   cmake [-DCHANGELOG=FILE] -P cmake/Changelog.cmake
#
# prints the man pages' date (YYYY-MM-DD), or nothing where the entry has none, and
#
#   cmake -DRELEASE=ON [-DCHANGELOG=FILE] [-DPROJECT_VERSION=VERSION] -P cmake/Changelog.cmake
#
# the top entry's Version, Maintainer and Timestamp as dpkg-parsechangelog reads them, one
# "Field: value" a line. It fails instead, saying what to fix, unless the entry may be released as
# the project's version (CMakeLists.txt's, unless PROJECT_VERSION is given).

# Who signs every release: the top entry's maintainer line must name exactly this.
set(ARRAY_TOOLS_MAINTAINER "array-tools maintainers <maintainers@array-tools.invalid>")
# Where the releases' APT repository is published, each release in place of the last; users'
# sources name it (README.md). The committed one, in .invalid, is for builds nobody publishes.
set(ARRAY_TOOLS_REPOSITORY "https://array-tools.invalid/apt/")
# The release page: each release's files (dist/VERSION/) are published at
# ${ARRAY_TOOLS_RELEASES}VERSION/, where the README's download lines fetch them. The committed one,
# in .invalid, likewise.
set(ARRAY_TOOLS_RELEASES "https://array-tools.invalid/releases/")

# array_tools_changelog_date(FILE OUT_VAR): the day that FILE's top entry says on its maintainer line
# (" -- NAME <EMAIL>  [DAY, ]D MON YYYY HH:MM:SS +HHMM", as dch writes it), as YYYY-MM-DD; empty
# where there is none. The entry's lines after its first start with a blank or are empty.
function(array_tools_changelog_date file out_var)
  file(READ "${file}" text)
  set(date "")
  if(text MATCHES "^[^\n]*\n([ \t][^\n]*\n|\n)* -- [^\n]*>  ([A-Z][a-z][a-z], )?([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(year "${CMAKE_MATCH_5}")
    set(month "${CMAKE_MATCH_4}")
    string(REGEX REPLACE "^([0-9])$" "0\\1" day "${CMAKE_MATCH_3}")
    if("Jan01Feb02Mar03Apr04May05Jun06Jul07Aug08Sep09Oct10Nov11Dec12" MATCHES "${month}([0-9][0-9])")
      set(date "${year}-${CMAKE_MATCH_1}-${day}")
    endif()
  endif()
  set(${out_var} "${date}" PARENT_SCOPE)
endfunction()

# array_tools_release_entry(DPKG_PARSECHANGELOG FILE PROJECT_VERSION PREFIX): sets PREFIX_VERSION,
# PREFIX_MAINTAINER and PREFIX_TIMESTAMP from FILE's top entry, as DPKG_PARSECHANGELOG reads it.
# Stops, saying what to fix, unless the entry may be released as PROJECT_VERSION: in Debian's format
# (dpkg-parsechangelog warns of a malformed one, but exits 0), finished (not UNRELEASED), signed by
# ARRAY_TOOLS_MAINTAINER, and of that version.
function(array_tools_release_entry dpkg_parsechangelog file project_version prefix)
  set(what "packaging/changelog: the top entry")
  set(recipe "as HACKING.md's \"Cutting a release\" says")
  if(NOT dpkg_parsechangelog)
    message(FATAL_ERROR "a package or a release is made only of a finished entry of "
      "packaging/changelog, which dpkg-parsechangelog reads: install Debian's dpkg-dev, which has "
      "it (a build looks for it again as it configures)")
  endif()
  # Untranslated, as its fields are parsed and its warnings shown.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C --unset=LANGUAGE
                          "${dpkg_parsechangelog}" -l "${file}"
    OUTPUT_VARIABLE fields ERROR_VARIABLE warnings RESULT_VARIABLE status)
  # A malformed entry's fields are not what its writer meant: only its faults are told.
  if(warnings OR NOT status EQUAL 0)
    message(FATAL_ERROR "${what} is not in Debian's format, as dpkg-parsechangelog says:\n"
                        "${warnings}Write it with dch ${recipe}.")
  endif()
  foreach(field IN ITEMS Version Distribution Maintainer Timestamp)
    string(TOUPPER "${field}" upper)
    set(${upper} "")
    if("\n${fields}" MATCHES "\n${field}: ([^\n]*)")
      set(${upper} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(refusals "")
  if(DISTRIBUTION STREQUAL "UNRELEASED")
    string(APPEND refusals "\n${what} (${VERSION}) is UNRELEASED: finish it with `dch -r` ${recipe}")
  endif()
  if(NOT MAINTAINER STREQUAL ARRAY_TOOLS_MAINTAINER)
    string(APPEND refusals "\n${what} is signed by \"${MAINTAINER}\", not by the project's maintainer \"${ARRAY_TOOLS_MAINTAINER}\"")
    if(VERSION STREQUAL project_version AND ARRAY_TOOLS_MAINTAINER MATCHES "^(.*[^ ]) *<([^>]*)>$")
      # The entry is this release's own: signed again, it is dated now.
      string(APPEND refusals ": sign it again as that maintainer, `DEBFULLNAME=\"${CMAKE_MATCH_1}\" DEBEMAIL=\"${CMAKE_MATCH_2}\" dch --changelog packaging/changelog --no-multimaint -r \"\"`, ${recipe}")
    else()
      string(APPEND refusals ": write the new entry with DEBFULLNAME and DEBEMAIL set to that name and address, ${recipe}")
    endif()
  endif()
  if(VERSION STREQUAL project_version)
  elseif(VERSION MATCHES "^[0-9.]+$" AND VERSION VERSION_LESS project_version)
    string(APPEND refusals "\n${what} is version ${VERSION}, older than the project's ${project_version} (CMakeLists.txt): add the entry for ${project_version} at the top with `dch -v ${project_version}` ${recipe}")
  elseif(VERSION MATCHES "^[0-9.]+$")
    string(APPEND refusals "\n${what} is version ${VERSION}, newer than the project's ${project_version}: set `project(array-tools VERSION ${VERSION})` in CMakeLists.txt")
  else()
    string(APPEND refusals "\n${what} is version \"${VERSION}\", the project's is ${project_version} (CMakeLists.txt): make them the same")
  endif()
  string(STRIP "${refusals}" refusals)
  if(refusals)
    message(FATAL_ERROR "${refusals}")
  endif()
  foreach(field IN ITEMS VERSION MAINTAINER TIMESTAMP)
    set(${prefix}_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED CHANGELOG)
    set(CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog")
  endif()
  if(NOT RELEASE)
    array_tools_changelog_date("${CHANGELOG}" date)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${date}")
    return()
  endif()
  if(NOT DEFINED PROJECT_VERSION)
    file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" project_file)
    if(NOT project_file MATCHES "\nproject\\([^)]*VERSION[ \t\n]+([^ \t\n)]+)")
      message(FATAL_ERROR "CMakeLists.txt: no project(... VERSION ...)")
    endif()
    set(PROJECT_VERSION "${CMAKE_MATCH_1}")
  endif()
  find_program(dpkg_parsechangelog dpkg-parsechangelog)
  array_tools_release_entry("${dpkg_parsechangelog}" "${CHANGELOG}" "${PROJECT_VERSION}" entry)
  foreach(field IN ITEMS Version Maintainer Timestamp)
    string(TOUPPER "${field}" upper)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${field}: ${entry_${upper}}")
  endforeach()
endif()
