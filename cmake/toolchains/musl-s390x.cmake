# IBM Z (Debian's s390x) static programs on musl, run under qemu-s390x-static.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(debian_triplet s390x-linux-gnu)
set(musl_triplet s390x-linux-musl)
set(debian_qemu qemu-s390x-static)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
