# 64-bit Arm (Debian's arm64) static programs on musl, run under qemu-aarch64-static.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(debian_triplet aarch64-linux-gnu)
set(musl_triplet aarch64-linux-musl)
set(debian_qemu qemu-aarch64-static)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
