# The cross toolchain of every platform of packaging/platforms that has a preset, for the row that
# ARRAY_TOOLS_PLATFORM names (platform.cmake). A Linux one is Debian's cross compiler for the row's
# triplet, the target's libraries from its sysroot under /usr, and the row's qemu user emulator to
# run what is built. The emulator is given the sysroot, so the programs stay dynamically linked, as
# a package builds them, and no binfmt_misc handler is needed. A Windows one is MinGW-w64's
# (mingw-w64.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/platform.cmake")
set(CMAKE_SYSTEM_PROCESSOR "${platform_processor}")
if(ARRAY_TOOLS_PLATFORM MATCHES "^windows-")
  set(mingw_triplet "${platform_triplet}")
  include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
else()
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_CXX_COMPILER "${platform_triplet}-g++")
  # GoogleTest's project enables C as well.
  set(CMAKE_C_COMPILER "${platform_triplet}-gcc")

  set(CMAKE_FIND_ROOT_PATH "/usr/${platform_triplet}")
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  # The build machine's GoogleTest is built for the build machine; the tests build their own.
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

  if(NOT platform_run STREQUAL "native")
    set(CMAKE_CROSSCOMPILING_EMULATOR "${platform_run}" -L "/usr/${platform_triplet}")
  endif()
endif()
