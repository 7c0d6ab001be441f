# What the man pages, the copyright file and the Debian package take from packaging/ and LICENSE.
# `cpack -G DEB` in a build tree makes the package of what `cmake --install` installs.
#
# packaging/changelog, in Debian's format, is the one record of releases. The build reads only the
# man pages' date from its top entry (cmake/Changelog.cmake); CPack reads the entry with
# dpkg-parsechangelog as it starts (packaging/release-entry.cmake), and refuses one that is not a
# release of this version, signed by ARRAY_TOOLS_MAINTAINER, which the package and the copyright
# file name. A version bump or a half-written entry must not stop a developer's build, so here it
# at most warns.
include(Changelog)
# A function, so that only the man pages' date leaves it.
function(array_tools_packaging)
  set(packaging "${PROJECT_SOURCE_DIR}/packaging")
  set(changelog_file "${packaging}/changelog")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${changelog_file}" "${packaging}/description" "${PROJECT_SOURCE_DIR}/LICENSE")

  array_tools_changelog_date("${changelog_file}" ARRAY_TOOLS_RELEASE_DATE)
  if(NOT ARRAY_TOOLS_RELEASE_DATE)
    message(WARNING "packaging/changelog: the top entry's maintainer line has no date as dch "
                    "writes it (\" -- NAME <EMAIL>  DAY, DD MON YYYY HH:MM:SS +HHMM\"), so the "
                    "man pages say \"unreleased\".\n"
                    "The build goes on; cpack and packaging/release refuse such an entry.")
    set(ARRAY_TOOLS_RELEASE_DATE unreleased)
  endif()
  set(ARRAY_TOOLS_CONTACT "${ARRAY_TOOLS_MAINTAINER}")

  # The machine-readable copyright format wants the licence's text indented by a space, with " ."
  # for an empty line.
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

  # The repository's key, where a keyring that a package manages lives (a user's own goes to
  # /etc/apt/keyrings/, which no package may rewrite): each upgrade then brings the key as the
  # source publishes it, so that a renewed expiry reaches users before the old one lapses. A source
  # that publishes no key ships none. lintian would have it end in .pgp, but its name is the one
  # users' sources name; the override says why.
  # A key published into a configured tree configures it again: packaging/ changes with its files.
  set(signing_key "${packaging}/signing-key.gpg")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${packaging}")
  if(EXISTS "${signing_key}" AND NOT WIN32)
    set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    install(FILES "${signing_key}" DESTINATION "${CMAKE_INSTALL_DATADIR}/keyrings"
      RENAME "${PROJECT_NAME}-archive-keyring.gpg" PERMISSIONS ${readable})
    install(FILES "${packaging}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
      RENAME "${PROJECT_NAME}" PERMISSIONS ${readable})
  endif()

  set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  # Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack escapes for XML.
  set(CPACK_VERBATIM_VARIABLES ON)
  file(READ "${packaging}/description" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  set(CPACK_PACKAGE_CONTACT "${ARRAY_TOOLS_CONTACT}")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_STRIP_FILES ON)
  # The architecture the compiler builds for, in Debian's name for it; a cross build's is not the
  # build machine's. Only the DEB generator needs it: given empty, as off Debian, it stays unused.
  # The tools' output is parsed, so they run untranslated.
  set(c_locale "${CMAKE_COMMAND}" -E env LC_ALL=C --unset=LANGUAGE)
  # Looked for again at each configure while not found, so that dpkg-dev installed later serves the
  # build folder as it is; set empty, it is not looked for.
  if(NOT DEFINED ARRAY_TOOLS_DPKG_ARCHITECTURE OR ARRAY_TOOLS_DPKG_ARCHITECTURE MATCHES "-NOTFOUND$")
    find_program(ARRAY_TOOLS_DPKG_ARCHITECTURE dpkg-architecture)
  endif()
  # dpkg-parsechangelog reads the changelog for CPack (packaging/release-entry.cmake), which then
  # refuses to pack, as without dpkg-architecture it refuses the DEB generator.
  if(NOT DEFINED ARRAY_TOOLS_DPKG_PARSECHANGELOG OR ARRAY_TOOLS_DPKG_PARSECHANGELOG MATCHES "-NOTFOUND$")
    find_program(ARRAY_TOOLS_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  endif()
  if(ARRAY_TOOLS_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${c_locale} "${CMAKE_CXX_COMPILER}" -dumpmachine
      OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${c_locale} "${ARRAY_TOOLS_DPKG_ARCHITECTURE}" "-t${target_triplet}"
                            -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
  if(ARRAY_TOOLS_FP_OPTIONS MATCHES "-msse2")
    # array_mean would die of an illegal instruction without SSE2: the package refuses to install
    # on such a processor instead.
    set(CPACK_DEBIAN_PACKAGE_PREDEPENDS sse2-support)
  endif()
  # The package's Depends: what dpkg-shlibdeps finds for its programs (packaging/shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # For the scripts below, which CPack runs as it starts, and as it stages and packs the files. The
  # changelog's checksum as the man pages' date was read from it, so that CPack can tell that it
  # has changed since.
  set(CPACK_ARRAY_TOOLS_CHANGELOG "${changelog_file}")
  file(SHA256 "${changelog_file}" CPACK_ARRAY_TOOLS_CHANGELOG_SHA256)
  set(CPACK_ARRAY_TOOLS_CHANGELOG_MODULE "${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake")
  set(CPACK_ARRAY_TOOLS_DPKG_PARSECHANGELOG "${ARRAY_TOOLS_DPKG_PARSECHANGELOG}")
  set(CPACK_ARRAY_TOOLS_SHLIBDEPS "${packaging}/shlibdeps")
  set(CPACK_PROJECT_CONFIG_FILE "${packaging}/release-entry.cmake")
  set(CPACK_PRE_BUILD_SCRIPTS "${packaging}/directory-modes.cmake")
  # The release's source archive is packaging/release's. CPack's own, if someone makes it, at least
  # leaves out git and the build and release folders.
  set(CPACK_SOURCE_GENERATOR TGZ)
  set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/dist/")
  include(CPack)
  set(ARRAY_TOOLS_RELEASE_DATE "${ARRAY_TOOLS_RELEASE_DATE}" PARENT_SCOPE)
endfunction()
array_tools_packaging()
