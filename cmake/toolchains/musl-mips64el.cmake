# 64-bit MIPS, little-endian, n64 (Debian's mips64el) static programs on musl, run under qemu-mips64el-static.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(debian_triplet mips64el-linux-gnuabi64)
set(musl_triplet mips64el-linux-musl)
set(debian_qemu qemu-mips64el-static)
# GCC 12's MIPS built-in link rules do not know -static-pie.
set(musl_pie_rules ON)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
