# What the man pages, the copyright file and the Debian package take from packaging/ and LICENSE.
# `cpack -G DEB` in a build tree makes the package of what `cmake --install` installs.
#
# packaging/changelog, in Debian's format, is the one record of releases. Its top entry gives the
# maintainer and the release date. That it names this version is checked where a package or a
# release is made (packaging/release-entry.cmake), never at configure: a version bump must not stop
# a developer's build.
set(packaging "${PROJECT_SOURCE_DIR}/packaging")
set(changelog_file "${packaging}/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${changelog_file}" "${packaging}/description" "${PROJECT_SOURCE_DIR}/LICENSE")

file(READ "${changelog_file}" changelog)
# The first maintainer line is the top entry's.
string(REGEX MATCH "\n -- [^\n]*" trailer "${changelog}")
if(NOT trailer MATCHES
   "^\n -- ([^\n]+ <[^>\n]+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the top entry has no maintainer line with a date")
endif()
set(ARRAY_TOOLS_MAINTAINER "${CMAKE_MATCH_1}")
set(day "${CMAKE_MATCH_2}")
set(year "${CMAKE_MATCH_4}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_3}" month)
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" month "${month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" day "${day}")
# The man pages' date.
set(ARRAY_TOOLS_RELEASE_DATE "${year}-${month}-${day}")

# The machine-readable copyright format wants the licence's text indented by a space, with " ." for
# an empty line.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence's text")
endif()
set(ARRAY_TOOLS_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" ARRAY_TOOLS_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " ARRAY_TOOLS_LICENSE_TEXT "${ARRAY_TOOLS_LICENSE_TEXT}")
configure_file("${packaging}/copyright.in" copyright @ONLY)

array_tools_gzip("${changelog_file}" changelog changelog_gz)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" "${changelog_gz}"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack escapes for XML.
set(CPACK_VERBATIM_VARIABLES ON)
file(READ "${packaging}/description" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_CONTACT "${ARRAY_TOOLS_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
# The architecture the compiler builds for, in Debian's name for it; a cross build's is not the
# build machine's.
find_program(ARRAY_TOOLS_DPKG_ARCHITECTURE dpkg-architecture)
if(ARRAY_TOOLS_DPKG_ARCHITECTURE)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine
    OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND "${ARRAY_TOOLS_DPKG_ARCHITECTURE}" "-t${target_triplet}" -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(ARRAY_TOOLS_FP_OPTIONS MATCHES "-msse2")
  # array_mean would die of an illegal instruction without SSE2: the package refuses to install
  # on such a processor instead.
  set(CPACK_DEBIAN_PACKAGE_PREDEPENDS sse2-support)
endif()
# For the scripts below, which CPack runs as it starts, and as it stages and packs the files.
set(CPACK_ARRAY_TOOLS_CHANGELOG "${changelog_file}")
set(CPACK_ARRAY_TOOLS_READELF "${CMAKE_READELF}")
set(CPACK_ARRAY_TOOLS_CXX_COMPILER "${CMAKE_CXX_COMPILER}")
set(CPACK_ARRAY_TOOLS_SYSROOT "${CMAKE_FIND_ROOT_PATH}")
set(CPACK_PROJECT_CONFIG_FILE "${packaging}/release-entry.cmake")
set(CPACK_PRE_BUILD_SCRIPTS
  "${packaging}/directory-modes.cmake"
  "${packaging}/library-depends.cmake")
# The release's source archive is packaging/release's. CPack's own, if someone makes it, at least
# leaves out git and the build and release folders.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/dist/")
include(CPack)
