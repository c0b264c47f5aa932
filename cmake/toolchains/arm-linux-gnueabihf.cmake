# 32-bit ARM, hard float (Debian armhf): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(KORVANE_TARGET_TRIPLET arm-linux-gnueabihf)
set(KORVANE_TARGET_PROCESSOR armv7l)
set(KORVANE_TARGET_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
# GCC notes every parameter whose passing changed in GCC 7.1; nothing here is
# linked with code that old.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
