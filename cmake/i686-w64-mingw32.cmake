# Cross build for 32-bit Windows with Debian's mingw-w64 toolchain
# (scripts/install-win32-deps installs it):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
# The "-win32" thread model is used: the library needs no std::thread, and it
# keeps winpthread out of the link, so the binaries need only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QVPP_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QVPP_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${QVPP_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${QVPP_MINGW_PREFIX}-windres)
set(CMAKE_MC_COMPILER ${QVPP_MINGW_PREFIX}-windmc)

set(CMAKE_FIND_ROOT_PATH /usr/${QVPP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine when it is there.
find_program(QVPP_WINE NAMES wine wine32 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QVPP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QVPP_WINE})
endif()
