# Read by CPack as it starts, for every generator: a package is made only of a release, that is of
# a top entry of packaging/changelog that is finished (not UNRELEASED), signed by the project's
# maintainer and of the project's version. The package says that entry's maintainer, and it is dated
# by that entry, as dpkg-buildpackage dates one, unless the builder's SOURCE_DATE_EPOCH says
# otherwise. So two builds of one release give the same bytes, with or without git.
set(ARRAY_TOOLS_DPKG_PARSECHANGELOG "${CPACK_ARRAY_TOOLS_DPKG_PARSECHANGELOG}")
include("${CPACK_ARRAY_TOOLS_CHANGELOG_MODULE}")
array_tools_read_changelog("${CPACK_ARRAY_TOOLS_CHANGELOG}" entry)
# The man pages show the date read at configure; a later edit needs a build to reach them.
if(NOT "${entry_VERSION};${entry_DISTRIBUTION};${entry_MAINTAINER};${entry_TIMESTAMP}"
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
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${entry_TIMESTAMP}")
endif()
