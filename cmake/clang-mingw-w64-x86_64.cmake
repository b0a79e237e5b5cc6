# Cross build for 64-bit Windows with Debian's clang, lld and llvm, against
# mingw-w64's headers and GCC's libstdc++: a second compiler for the Windows
# code, close to what clang-cl and MSVC accept.
#   cmake -S . -B build-windows-clang -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/clang-mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_SYSROOT /usr/x86_64-w64-mingw32)

# GCC's C++ library for mingw-w64 (posix threads), as the GCC build uses it.
set(FERNWRIGHT_MINGW_GCC /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
set(CMAKE_CXX_FLAGS_INIT
  "-nostdinc++ -isystem ${FERNWRIGHT_MINGW_GCC}/include/c++ -isystem ${FERNWRIGHT_MINGW_GCC}/include/c++/x86_64-w64-mingw32 -isystem ${FERNWRIGHT_MINGW_GCC}/include/c++/backward")
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-fuse-ld=lld -static -L${FERNWRIGHT_MINGW_GCC} -lwinpthread -Wno-unused-command-line-argument")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Resources through llvm-rc's windres front end, which writes a COFF object as
# GNU windres does. Named llvm-rc, it gets CMake's rule that writes a raw .res
# instead: ld.lld reads one given on its command line, as Ninja links, but not
# inside the objects.a that CMake's MinGW link rule packs the objects into
# under the other generators ("unknown file type"). The target is named, so
# that the object's machine does not rest on llvm-windres's default.
find_program(FERNWRIGHT_LLVM_WINDRES NAMES llvm-windres llvm-windres-14 REQUIRED)
set(CMAKE_RC_COMPILER ${FERNWRIGHT_LLVM_WINDRES})
set(CMAKE_RC_FLAGS_INIT --target=pe-x86-64)

find_program(FERNWRIGHT_WINE wine)
if(FERNWRIGHT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FERNWRIGHT_WINE})
endif()
