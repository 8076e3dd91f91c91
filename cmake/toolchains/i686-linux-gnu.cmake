# Cross-builds the quiz for 32-bit x86 PCs with Debian's g++-i686-linux-gnu, as
# a Debian package of architecture i386; its programs run here under qemu-i386
# (package qemu-user).
set(TARGET_TRIPLE i686-linux-gnu)
set(TARGET_PROCESSOR i686)
set(TARGET_QEMU qemu-i386)
set(TARGET_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
