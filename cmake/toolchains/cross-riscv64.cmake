# 64-bit RISC-V (Debian's riscv64) with Debian's riscv64-linux-gnu-g++, run under qemu-riscv64-static.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(debian_triplet riscv64-linux-gnu)
set(debian_qemu qemu-riscv64-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
