# 32-bit x86 (Debian's i386) static programs on musl, run under qemu-i386-static.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(debian_triplet i686-linux-gnu)
set(musl_triplet i386-linux-musl)
set(debian_qemu qemu-i386-static)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
