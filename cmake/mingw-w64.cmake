# Cross-build for 64-bit Windows with mingw-w64 on Linux:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DCMAKE_BUILD_TYPE=Release
# Tests run under wine through wine-emulator.sh, so `ctest --test-dir build-windows` works
# unchanged. The wine prefix lives in the build directory (build-windows/wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(zorit_mingw_prefix x86_64-w64-mingw32)
# The "-posix" compilers use winpthreads for std::thread and std::mutex, which GoogleTest
# needs; the "-win32" ones lack them.
set(CMAKE_C_COMPILER ${zorit_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zorit_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${zorit_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${zorit_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread linked in: the executables need no DLL beside them, and
# under wine a missing DLL ends the process before it prints anything.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh;${CMAKE_BINARY_DIR}/wine")
