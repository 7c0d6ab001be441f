# 32-bit Arm, hard float (Debian's armhf) with Debian's arm-linux-gnueabihf-g++, run under qemu-arm-static.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(debian_triplet arm-linux-gnueabihf)
set(debian_qemu qemu-arm-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
