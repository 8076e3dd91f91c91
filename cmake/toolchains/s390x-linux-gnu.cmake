# Cross-builds the quiz for s390x, 64-bit big-endian with Debian's
# g++-s390x-linux-gnu, as a Debian package of architecture s390x; its programs
# run here under qemu-s390x (package qemu-user).
set(TARGET_TRIPLE s390x-linux-gnu)
set(TARGET_PROCESSOR s390x)
set(TARGET_QEMU qemu-s390x)
set(TARGET_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
