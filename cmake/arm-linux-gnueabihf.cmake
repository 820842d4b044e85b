# Cross build for the unit: 32-bit ARM Linux, hard-float (Debian's armhf).
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Uses Debian's cross compiler (g++-arm-linux-gnueabihf) and the armhf -dev packages installed
# beside the native ones through multiarch (scripts/install-deps.sh arm). Test programs run
# under qemu-arm user-mode emulation, so CTest and gtest_discover_tests work as natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KORVA_TARGET_TRIPLET arm-linux-gnueabihf)
set(CMAKE_LIBRARY_ARCHITECTURE ${KORVA_TARGET_TRIPLET})
set(CMAKE_C_COMPILER ${KORVA_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KORVA_TARGET_TRIPLET}-g++)
# GCC notes, on many std::vector instantiations, that the ARM passing of such arguments changed
# in GCC 7.1; everything here is built by one compiler, so the notes only hide real messages.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# Multiarch keeps the target's libraries and CMake packages under /usr/lib/<triplet>, which
# CMake searches once it knows the library architecture; headers shared by both architectures
# stay in /usr/include. Only the target's pkg-config files may be seen.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KORVA_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The target's dynamic loader and run-time libraries come from the armhf packages
# (libc6:armhf and the rest) at their multiarch paths, so qemu needs no separate root.
find_program(KORVA_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVA_QEMU_ARM})

# The Debian architecture of the packages made from this tree.
set(KORVA_DEBIAN_ARCH armhf)
