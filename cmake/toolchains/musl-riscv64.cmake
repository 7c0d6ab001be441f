# 64-bit RISC-V (Debian's riscv64) static programs on musl, run under qemu-riscv64-static.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(debian_triplet riscv64-linux-gnu)
set(musl_triplet riscv64-linux-musl)
set(debian_qemu qemu-riscv64-static)
# Debian 12 builds no musl for riscv64: packaging/musl-build builds Debian's.
set(musl_build riscv64)
# GCC 12's RISC-V built-in link rules do not know -static-pie.
set(musl_pie_rules ON)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
