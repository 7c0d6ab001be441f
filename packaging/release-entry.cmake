# Read by CPack as it starts, for every generator: a package is made only of a release, that is of
# a top entry of packaging/changelog that is finished (not UNRELEASED), signed by the project's
# maintainer and of the project's version, as dpkg-parsechangelog reads it (cmake/Changelog.cmake).
# The package is dated by that entry's moment, as dpkg-buildpackage dates one, unless the builder's
# SOURCE_DATE_EPOCH says otherwise. So two builds of one release give the same bytes, with or
# without git.
# The scripts CPack runs before it packs need CMake 3.20: an older one would pack the folders with
# the builder's modes (packaging/directory-modes.cmake).
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "cpack of this project needs CMake 3.20 or later; this is ${CMAKE_VERSION}")
endif()
include("${CPACK_ARRAY_TOOLS_CHANGELOG_MODULE}")
# The man pages show the date read at configure; a later edit needs a build to reach them.
file(SHA256 "${CPACK_ARRAY_TOOLS_CHANGELOG}" changelog_sha256)
if(NOT changelog_sha256 STREQUAL CPACK_ARRAY_TOOLS_CHANGELOG_SHA256)
  message(FATAL_ERROR "packaging/changelog has changed since this build was configured: "
                      "build it again (cmake --build) before cpack")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "the DEB generator needs dpkg-architecture (Debian's dpkg-dev) at configure "
                        "to name the package's architecture; other generators do without it")
  endif()
  # CPack runs it as dpkg-shlibdeps, for the package's architecture.
  set(SHLIBDEPS_EXECUTABLE "${CPACK_ARRAY_TOOLS_SHLIBDEPS}")
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
array_tools_release_entry("${CPACK_ARRAY_TOOLS_DPKG_PARSECHANGELOG}" "${CPACK_ARRAY_TOOLS_CHANGELOG}"
  "${CPACK_PACKAGE_VERSION}" entry)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${entry_TIMESTAMP}")
endif()
