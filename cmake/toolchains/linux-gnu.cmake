# What the Linux cross toolchains share. Each sets TARGET_TRIPLE (the
# prefix of Debian's g++-<triple>), TARGET_PROCESSOR, TARGET_QEMU (the
# qemu-user program that runs its programs here) and TARGET_DEBIAN_ARCHITECTURE
# (of its package), then includes this file. The target's libraries, for
# linking and for qemu, are in the cross packages' folder /usr/<triple>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TARGET_PROCESSOR})
set(CMAKE_C_COMPILER ${TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARGET_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARGET_QEMU} -L /usr/${TARGET_TRIPLE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARGET_DEBIAN_ARCHITECTURE})
