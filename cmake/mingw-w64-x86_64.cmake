# Cross-building for 64-bit Windows from Debian with MinGW-w64.
#
# The -posix compilers use the posix thread model, which gives std::thread and
# std::mutex; the default (win32) ones do not in GCC 12. Programs are linked
# statically, so they need no DLL beside them but those Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TVS_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TVS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TVS_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TVS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
