# 32-bit ARM, hard float (Debian armhf): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(KORVANE_TARGET_TRIPLET arm-linux-gnueabihf)
set(KORVANE_TARGET_PROCESSOR armv7l)
set(KORVANE_TARGET_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
