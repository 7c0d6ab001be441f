# 32-bit Arm, hard float, ARMv7 (Debian's armhf) static programs on musl, run under qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(debian_triplet arm-linux-gnueabihf)
set(musl_triplet arm-linux-musleabihf)
set(debian_qemu qemu-arm-static)
# GCC 12's Arm built-in link rules do not know -static-pie.
set(musl_pie_rules ON)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
