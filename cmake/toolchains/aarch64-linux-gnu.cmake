# Cross-builds the quiz for 64-bit ARM (arm64 boards) with Debian's
# g++-aarch64-linux-gnu, as a Debian package of architecture arm64; its programs
# run here under qemu-aarch64 (package qemu-user).
set(TARGET_TRIPLE aarch64-linux-gnu)
set(TARGET_PROCESSOR aarch64)
set(TARGET_QEMU qemu-aarch64)
set(TARGET_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
