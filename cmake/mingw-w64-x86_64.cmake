# CMake toolchain file: cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
#
# The libraries built for Windows (PCRE2, GoogleTest, Qt) live in one prefix that
# scripts/windows-deps builds; it prints the prefix on its last line:
#   prefix=$(scripts/windows-deps | tail -n 1)
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTORVANE_MINGW_PREFIX="$prefix"
# TORVANE_MINGW_PREFIX may also come from the environment.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVANE_MINGW_TRIPLE}-windres)

if(NOT TORVANE_MINGW_PREFIX AND DEFINED ENV{TORVANE_MINGW_PREFIX})
    set(TORVANE_MINGW_PREFIX "$ENV{TORVANE_MINGW_PREFIX}")
endif()
if(NOT TORVANE_MINGW_PREFIX)
    message(FATAL_ERROR "Set TORVANE_MINGW_PREFIX (cache or environment) to the prefix that "
                        "scripts/windows-deps prints.")
endif()
set(TORVANE_MINGW_PREFIX "${TORVANE_MINGW_PREFIX}" CACHE PATH
    "Prefix with the libraries built for MinGW-w64 by scripts/windows-deps")
# try_compile() projects read this file again but get no cache from the main project;
# the environment carries the prefix into them.
set(ENV{TORVANE_MINGW_PREFIX} "${TORVANE_MINGW_PREFIX}")

# Libraries, headers and CMake packages come from the prefix and the MinGW sysroot only;
# programs (moc, rcc, pkg-config, ...) from the host.
set(CMAKE_FIND_ROOT_PATH "${TORVANE_MINGW_PREFIX}" /usr/${TORVANE_MINGW_TRIPLE})
set(CMAKE_PREFIX_PATH "${TORVANE_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A Qt built for Windows runs its build tools (moc, rcc, uic) from a Qt of the same version
# built for this machine, which scripts/windows-deps puts in the prefix's host folder.
set(QT_HOST_PATH "${TORVANE_MINGW_PREFIX}/host" CACHE PATH "Host Qt for the build tools")
set(QT_HOST_PATH_CMAKE_DIR "${TORVANE_MINGW_PREFIX}/host/lib/cmake" CACHE PATH
    "Host Qt CMake packages")

# pkg-config must see the prefix's .pc files only, never the host's.
set(PKG_CONFIG_EXECUTABLE pkg-config CACHE FILEPATH "pkg-config")
set(ENV{PKG_CONFIG_LIBDIR} "${TORVANE_MINGW_PREFIX}/lib/pkgconfig:${TORVANE_MINGW_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs built here run under Wine through the wrapper that scripts/windows-deps puts in the
# prefix (it finds the DLLs and hands QT_* variables on): gtest_discover_tests and ctest use it.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS "${TORVANE_MINGW_PREFIX}/bin/torvane-wine")
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TORVANE_MINGW_PREFIX}/bin/torvane-wine")
endif()
