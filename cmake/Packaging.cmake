# `cpack -G DEB` in a build tree makes a Debian package of what `cmake --install` installs.
#
# packaging/changelog is the one record of releases: its top entry must name the project's version,
# and its maintainer is the package's. The copyright file is made from LICENSE.
set(packaging "${PROJECT_SOURCE_DIR}/packaging")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${packaging}/changelog" "${PROJECT_SOURCE_DIR}/LICENSE")

file(READ "${packaging}/changelog" changelog)
if(NOT changelog MATCHES "^${PROJECT_NAME} \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog: the top entry is not one of ${PROJECT_NAME}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the top entry is version ${CMAKE_MATCH_1}, the project "
                      "is ${PROJECT_VERSION}")
endif()
if(NOT changelog MATCHES "\n -- ([^\n]+ <[^>\n]+>)  ")
  message(FATAL_ERROR "packaging/changelog: the top entry has no maintainer line")
endif()
set(ARRAY_TOOLS_MAINTAINER "${CMAKE_MATCH_1}")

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

array_tools_gzip(packaging/changelog changelog changelog_gz)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" "${changelog_gz}"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${packaging}/lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME "${PROJECT_NAME}")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack escapes for XML.
set(CPACK_VERBATIM_VARIABLES ON)
file(READ "${packaging}/description" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${packaging}/description")
set(CPACK_PACKAGE_CONTACT "${ARRAY_TOOLS_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${packaging}/directory-modes.cmake")
# Depends on the libc the programs were linked against, as dpkg-shlibdeps finds it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
