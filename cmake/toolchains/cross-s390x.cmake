# IBM Z, big-endian (Debian's s390x) with Debian's s390x-linux-gnu-g++, run under qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(debian_triplet s390x-linux-gnu)
set(debian_qemu qemu-s390x-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
