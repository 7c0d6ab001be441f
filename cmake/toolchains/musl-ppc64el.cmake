# 64-bit POWER, little-endian (Debian's ppc64el) static programs on musl, run under qemu-ppc64le-static.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(debian_triplet powerpc64le-linux-gnu)
set(musl_triplet powerpc64le-linux-musl)
set(debian_qemu qemu-ppc64le-static)
# musl's long double is double on POWER, as Debian builds it.
set(musl_options -mlong-double-64)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
