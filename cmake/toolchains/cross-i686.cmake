# 32-bit x86 (Debian's i386) with Debian's i686-linux-gnu-g++, run under qemu-i386-static.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(debian_triplet i686-linux-gnu)
set(debian_qemu qemu-i386-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
