# 64-bit POWER, little-endian (Debian's ppc64el) with Debian's powerpc64le-linux-gnu-g++, run under
# qemu-ppc64le-static.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(debian_triplet powerpc64le-linux-gnu)
set(debian_qemu qemu-ppc64le-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
