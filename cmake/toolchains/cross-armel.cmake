# 32-bit Arm EABI, soft float, ARMv5TE (Debian's armel) with Debian's arm-linux-gnueabi-g++, run
# under qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(debian_triplet arm-linux-gnueabi)
set(debian_qemu qemu-arm-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
