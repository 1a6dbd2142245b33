# Cross-compiles for 64-bit Windows with MinGW-w64 (the POSIX-threads
# variant of Debian's g++-mingw-w64-x86-64-posix). Programs are linked
# statically, so a built .exe needs no DLL besides the system's own and runs
# under wine as it stands; tests run through wine as well.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OZLO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OZLO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OZLO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OZLO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OZLO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or winpthread DLLs beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and GoogleTest's test discovery) run under wine, quietly, in
# a wine prefix of the build folder's own unless WINEPREFIX names one.
find_program(OZLO_WINE NAMES wine wine64 wine-stable)
if(OZLO_WINE)
  if(DEFINED ENV{WINEPREFIX})
    set(OZLO_WINEPREFIX "$ENV{WINEPREFIX}")
  else()
    set(OZLO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${OZLO_WINEPREFIX} ${OZLO_WINE})
endif()
