# Shared by the Linux cross toolchains: Debian's cross compiler for debian_triplet, the target's
# libraries from its sysroot under /usr, and qemu user emulation (debian_qemu) to run what is built.
# The emulator is given the sysroot, so the programs stay dynamically linked, as a package builds
# them, and no binfmt_misc handler is needed. The sysroot's libraries come first on the search path
# too: qemu finds a path that the sysroot lacks on the host, and a host with the target's libc6:ARCH
# installed (as dpkg-shlibdeps needs) would give the sysroot's loader another version's C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER "${debian_triplet}-g++")
# GoogleTest's project enables C as well.
set(CMAKE_C_COMPILER "${debian_triplet}-gcc")

set(CMAKE_FIND_ROOT_PATH "/usr/${debian_triplet}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The build machine's GoogleTest is built for the build machine; the tests build their own.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "${debian_qemu}" -L "/usr/${debian_triplet}" -E "LD_LIBRARY_PATH=/usr/${debian_triplet}/lib")
