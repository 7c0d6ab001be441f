# build-facts in the build folder: what the scripts outside CMake need to know of how this build is
# made, written by every configure, so that none digs in CMake's own files for it. One NAME=VALUE a
# line, a list's items separated by spaces; packaging/build-facts reads one. The names:
#
#   cxx-compiler          the C++ compiler, its path as the build runs it
#   cxx-compiler-version  its ID and version (GNU 12.2.0)
#   cxx-flags             CMAKE_CXX_FLAGS: the toolchain's and the builder's flags for every source
#   mean-options          the options mean.cpp alone is compiled with, on top of those
#   static                yes where the programs are linked statically (ARRAY_TOOLS_STATIC)
#   static-pie            yes where they are static PIEs, as the configure check found
#   strip, readelf        the target's binutils
#   toolchain             the toolchain file, "" for none; platform, the platform it was given
#   install-prefix        CMAKE_INSTALL_PREFIX
#   emulator              CMAKE_CROSSCOMPILING_EMULATOR: what runs the build's programs on this
#                         machine, "" where they run natively
function(array_tools_build_facts)
  set(static no)
  set(static_pie no)
  if(ARRAY_TOOLS_STATIC)
    set(static yes)
    if(ARRAY_TOOLS_HAS_STATIC_PIE)
      set(static_pie yes)
    endif()
  endif()
  list(JOIN ARRAY_TOOLS_FP_OPTIONS " " mean_options)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  # string(CONFIGURE) and file(WRITE), as CMake 3.18's file(CONFIGURE) refuses these arguments.
  string(CONFIGURE "\
cxx-compiler=@CMAKE_CXX_COMPILER@
cxx-compiler-version=@CMAKE_CXX_COMPILER_ID@ @CMAKE_CXX_COMPILER_VERSION@
cxx-flags=@CMAKE_CXX_FLAGS@
mean-options=@mean_options@
static=@static@
static-pie=@static_pie@
strip=@CMAKE_STRIP@
readelf=@CMAKE_READELF@
toolchain=@CMAKE_TOOLCHAIN_FILE@
platform=@ARRAY_TOOLS_PLATFORM@
install-prefix=@CMAKE_INSTALL_PREFIX@
emulator=@emulator@
" facts @ONLY)
  file(WRITE "${PROJECT_BINARY_DIR}/build-facts" "${facts}")
endfunction()
array_tools_build_facts()
