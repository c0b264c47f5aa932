# 64-bit ARM (Debian arm64): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(KORVANE_TARGET_TRIPLET aarch64-linux-gnu)
set(KORVANE_TARGET_PROCESSOR aarch64)
set(KORVANE_TARGET_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
