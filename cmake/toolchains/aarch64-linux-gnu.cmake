# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 packages of the dependencies installed through multiarch (scripts/install-deps-aarch64).
# Programs built here run on this machine through qemu's user-mode emulator: the tests, and the
# runner the tests start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${_triple}-nm CACHE FILEPATH "")
set(CMAKE_STRIP ${_triple}-strip CACHE FILEPATH "")

# The programs run with the loader and C library of the arm64 multiarch packages
# (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu), where their other libraries are too.
# Not with -L /usr/aarch64-linux-gnu: that loader, of the cross compiler's own C library, then
# loads the multiarch libc.so.6 of another build, and a forked child hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Multiarch: the target's libraries are in /usr/lib/aarch64-linux-gnu, headers in /usr/include
# (shared with the native ones); programs are the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE ${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${_triple}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
