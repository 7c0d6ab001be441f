// Force-included by the musl toolchains (musl.cmake): libstdc++'s configuration for glibc tests
// glibc's version with __GLIBC_PREREQ, which musl lacks; no glibc is of any version here.
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
