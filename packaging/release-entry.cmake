# Read by CPack as it starts, for every generator: a package is made only of a release, that is of
# a top entry of packaging/changelog that is finished (not UNRELEASED), signed by the project's
# maintainer and of the project's version. The package says that entry's maintainer, and it is dated
# by that entry's moment, as dpkg-buildpackage dates one, unless the builder's SOURCE_DATE_EPOCH says
# otherwise. So two builds of one release give the same bytes, with or without git. Only
# dpkg-parsechangelog turns the entry's date into seconds: without it, as off Debian, where only
# the generators other than DEB work, the files keep their own times.
# The scripts CPack runs before it packs need CMake 3.20 (CPACK_PRE_BUILD_SCRIPTS, cmake_path):
# an older one would make a package without its Depends.
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "cpack of this project needs CMake 3.20 or later; this is ${CMAKE_VERSION}")
endif()
include("${CPACK_ARRAY_TOOLS_CHANGELOG_MODULE}")
array_tools_read_changelog("${CPACK_ARRAY_TOOLS_CHANGELOG}" entry)
# The man pages show the date read at configure; a later edit needs a build to reach them.
if(NOT "${entry_VERSION};${entry_DISTRIBUTION};${entry_MAINTAINER};${entry_DATE}"
   STREQUAL "${CPACK_ARRAY_TOOLS_CONFIGURED_ENTRY}")
  message(FATAL_ERROR "packaging/changelog has changed since this build was configured: "
                      "build it again (cmake --build) before cpack")
endif()
array_tools_release_refusals(entry "${CPACK_PACKAGE_VERSION}" refusals)
if(refusals)
  message(FATAL_ERROR "${refusals}")
endif()
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  message(FATAL_ERROR "the DEB generator needs dpkg-architecture (Debian's dpkg-dev) at configure "
                      "to name the package's architecture; other generators do without it")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_ARRAY_TOOLS_DPKG_PARSECHANGELOG)
  execute_process(
    COMMAND "${CPACK_ARRAY_TOOLS_DPKG_PARSECHANGELOG}" -l "${CPACK_ARRAY_TOOLS_CHANGELOG}" -STimestamp
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
