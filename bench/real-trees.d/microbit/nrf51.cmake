# The nRF51822 of the BBC micro:bit (a Cortex-M0) with arm-none-eabi-gcc
# and newlib-nano, as yotta's targets bbc-microbit-classic-gcc-nosd and
# mbed-gcc drive them: the core's flags in every compile and link, and the
# link of an executable with the C and C++ libraries twice in one group
# (newlib-nano's signal.o, pulled in late, needs libnosys's _kill and
# _getpid).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(core "-fno-exceptions -fno-unwind-tables -mcpu=cortex-m0 -mthumb -D__thumb2__")
foreach(language IN ITEMS C CXX ASM)
  set(CMAKE_${language}_FLAGS_INIT "${core}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${core}")
set(libraries -lstdc++ -lsupc++ -lm -lc -lgcc)
list(JOIN libraries " " libraries)
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> \
-Wl,--start-group <OBJECTS> <LINK_LIBRARIES> ${libraries} ${libraries} -Wl,--end-group \
--specs=nano.specs -o <TARGET>")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
