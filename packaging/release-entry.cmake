# Read by CPack as it starts: a package is made only of the release that packaging/changelog's top
# entry names, and it is dated by that entry, as dpkg-buildpackage dates one, unless the builder's
# SOURCE_DATE_EPOCH says otherwise. So two builds of one release give the same bytes, with or
# without git.
find_program(dpkg_parsechangelog dpkg-parsechangelog)
if(NOT dpkg_parsechangelog)
  message(FATAL_ERROR "dpkg-parsechangelog (Debian's dpkg-dev) is needed to read packaging/changelog")
endif()
execute_process(COMMAND "${dpkg_parsechangelog}" -l "${CPACK_ARRAY_TOOLS_CHANGELOG}"
  OUTPUT_VARIABLE entry COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\nVersion: ([^\n]*)" version "${entry}")
set(version "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nTimestamp: ([0-9]+)" timestamp "${entry}")
set(timestamp "${CMAKE_MATCH_1}")
if(NOT version STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "packaging/changelog: the top entry is version ${version}, the project is "
                      "${CPACK_PACKAGE_VERSION}; a release adds its entry at the top")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${timestamp}")
endif()
