# 64-bit MIPS, little-endian, n64 ABI (Debian's mips64el) with Debian's mips64el-linux-gnuabi64-g++,
# run under qemu-mips64el-static.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(debian_triplet mips64el-linux-gnuabi64)
set(debian_qemu qemu-mips64el-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
