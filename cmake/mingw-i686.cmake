# Cross build of the 32-bit Windows console program with mingw-w64, run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The posix-thread variant: the win32-thread libstdc++ of Debian's mingw has no
# std::mutex or std::thread, which GoogleTest needs. Linked statically, it
# adds no DLL to the program.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One self-contained exe: no mingw runtime DLLs to find at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Programs of the build tree (the tests) run under wine through our wrapper,
# which gives them code page 932, no GUI and a wine prefix inside this build
# tree. tests/cli hands the same list to its runner.
get_filename_component(KERFCUT_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    bash "${KERFCUT_WINE_RUN}" --prefix "${CMAKE_BINARY_DIR}/wineprefix")
