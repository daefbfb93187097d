# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix, whose
# posix thread model gives <thread> and <mutex>); the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(AERO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AERO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AERO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${AERO_MINGW}-windres)
# The package's program is stripped with the strip that reads Windows programs.
set(CMAKE_STRIP ${AERO_MINGW}-strip)
set(CMAKE_FIND_ROOT_PATH /usr/${AERO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(AERO_WINE wine)
if(AERO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${AERO_WINE})
endif()
