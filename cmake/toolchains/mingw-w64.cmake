# Included by cross.cmake for a Windows platform: Debian's MinGW-w64 compilers for mingw_triplet, run
# under wine.
set(CMAKE_SYSTEM_NAME Windows)
# The compilers with POSIX threads: GoogleTest needs std::mutex, which the win32 thread model lacks.
set(CMAKE_CXX_COMPILER "${mingw_triplet}-g++-posix")
# GoogleTest's project enables C as well.
set(CMAKE_C_COMPILER "${mingw_triplet}-gcc-posix")

set(CMAKE_FIND_ROOT_PATH "/usr/${mingw_triplet}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime linked in, so that a program needs only the system's DLLs (msvcrt, kernel32) and
# starts from any folder, under wine as on Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# wine runs what is built, 32-bit programs too where wine32 is installed; the tests give it its prefix and its settings (tests/CMakeLists.txt).
find_program(ARRAY_TOOLS_WINE wine)
if(ARRAY_TOOLS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ARRAY_TOOLS_WINE}")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
