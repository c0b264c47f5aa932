# Cross build with Debian's cross compilers (g++-TRIPLET). Included by the
# per-target files once KORVANE_TARGET_TRIPLET, KORVANE_TARGET_PROCESSOR and
# KORVANE_TARGET_QEMU are set.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KORVANE_TARGET_PROCESSOR})
set(CMAKE_C_COMPILER ${KORVANE_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANE_TARGET_TRIPLET}-g++)
# Multiarch install paths, which GNUInstallDirs gives native builds only.
set(CMAKE_LIBRARY_ARCHITECTURE ${KORVANE_TARGET_TRIPLET})
if(NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${KORVANE_TARGET_TRIPLET})
endif()

# The target's C and C++ runtime lives in /usr/TRIPLET; header-only
# dependencies (Boost, nlohmann-json, CLI11) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_TARGET_TRIPLET})
# Target libraries from Debian's multiarch (libmosquitto-dev:ARCH, for the
# gateway) sit in /usr/lib/TRIPLET, where pkg-config finds their .pc files.
list(APPEND CMAKE_FIND_ROOT_PATH /)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KORVANE_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Boost's CMake package sits in the build machine's multiarch directory;
# the headers are all that is needed.
set(Boost_NO_BOOST_CMAKE ON)

# Tests (and test discovery) run on the target's instruction set, with the
# cross toolchain's C and C++ runtime first: once the target's architecture
# is added to dpkg, the build machine's linker cache also names the
# multiarch libc6:ARCH, whose libc must not meet the cross toolchain's ld.so.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_TARGET_QEMU} -L /usr/${KORVANE_TARGET_TRIPLET}
  -E LD_LIBRARY_PATH=/usr/${KORVANE_TARGET_TRIPLET}/lib)
