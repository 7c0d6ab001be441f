# 32-bit Arm EABI, soft float, ARMv5TE (Debian's armel) static programs on musl, run under qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(debian_triplet arm-linux-gnueabi)
set(musl_triplet arm-linux-musleabi)
set(debian_qemu qemu-arm-static)
# GCC 12's Arm built-in link rules do not know -static-pie.
set(musl_pie_rules ON)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
