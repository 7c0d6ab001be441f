# 64-bit x86 (Debian's amd64) static programs on musl, with this machine's g++.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(debian_triplet x86_64-linux-gnu)
set(musl_triplet x86_64-linux-musl)
include("${CMAKE_CURRENT_LIST_DIR}/musl.cmake")
