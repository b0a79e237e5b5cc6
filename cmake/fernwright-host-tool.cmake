# fernwright::fernwright and fernwright::scan for a project that vendors
# fernwright's source: the programs are built for the build machine at
# configure time (a cross build's compiler makes programs that cannot run
# here) and imported from there. Its cache variables (FERNWRIGHT_EXECUTABLE,
# FERNWRIGHT_SCAN_EXECUTABLE, FERNWRIGHT_HOST_CXX_COMPILER) are documented
# with the package's commands, at the top of fernwright-helpers.cmake.
#
# The host build lives in <binary dir>/host: build/ and install/ beside a
# stamp that a complete configure, build and install leaves. Without the
# stamp, or with other settings in it, the host build starts afresh, so a
# failure (no compiler yet, a wrong one) never sticks: the next configure
# tries again. With it, each configure only builds and installs again, which
# does nothing unless fernwright's sources changed.

set(FERNWRIGHT_EXECUTABLE "" CACHE FILEPATH
    "A fernwright for this machine to use instead of building one")
set(FERNWRIGHT_SCAN_EXECUTABLE "" CACHE FILEPATH
    "A fernwright-scan for this machine to use instead of building one")
set(FERNWRIGHT_HOST_CXX_COMPILER "" CACHE FILEPATH
    "This machine's C++ compiler for building fernwright (empty: the one CMake finds)")

# CMAKE_HOST_EXECUTABLE_SUFFIX is newer than the CMake this supports.
if(CMAKE_HOST_WIN32)
  set(_fernwright_suffix .exe)
else()
  set(_fernwright_suffix "")
endif()

foreach(_fernwright_given IN ITEMS FERNWRIGHT_EXECUTABLE FERNWRIGHT_SCAN_EXECUTABLE)
  if(NOT ${_fernwright_given})
    continue()
  endif()
  if(NOT IS_ABSOLUTE "${${_fernwright_given}}")
    message(FATAL_ERROR "fernwright: ${_fernwright_given} '${${_fernwright_given}}' is not an "
                        "absolute path; give the full path of the program")
  endif()
  if(NOT EXISTS "${${_fernwright_given}}" OR IS_DIRECTORY "${${_fernwright_given}}")
    message(FATAL_ERROR "fernwright: ${_fernwright_given} '${${_fernwright_given}}' is no "
                        "program: there is no such file")
  endif()
endforeach()

if(FERNWRIGHT_EXECUTABLE AND FERNWRIGHT_SCAN_EXECUTABLE)
  set(_fernwright_program "${FERNWRIGHT_EXECUTABLE}")
  set(_fernwright_scan_program "${FERNWRIGHT_SCAN_EXECUTABLE}")
else()
  # Another configure of this build directory at the same time would build
  # in the same place, or start it afresh under this one.
  _fernwright_lock_build_directory(fernwright)
  set(_fernwright_host "${CMAKE_CURRENT_BINARY_DIR}/host")
  set(_fernwright_arguments
    -S "${CMAKE_CURRENT_SOURCE_DIR}" -B "${_fernwright_host}/build" -G "${CMAKE_GENERATOR}"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    "-DCMAKE_INSTALL_PREFIX=${_fernwright_host}/install")
  if(CMAKE_MAKE_PROGRAM)
    list(APPEND _fernwright_arguments "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
  endif()
  # The Visual Studio installation the project found is this machine's too
  # (its platform and toolset are the target's, and stay out).
  if(CMAKE_GENERATOR_INSTANCE)
    list(APPEND _fernwright_arguments "-DCMAKE_GENERATOR_INSTANCE=${CMAKE_GENERATOR_INSTANCE}")
  endif()
  if(FERNWRIGHT_HOST_CXX_COMPILER)
    list(APPEND _fernwright_arguments "-DCMAKE_CXX_COMPILER=${FERNWRIGHT_HOST_CXX_COMPILER}")
  endif()
  # Nothing of the project's cross build may reach this one: no toolchain
  # file, compiler, flags, launcher, target architecture or emulator from
  # the environment, no configurations or generator settings meant for the
  # project, and an install that lands in install/ as plain files. (What only
  # changes messages, speed or where programs are found is left.)
  set(_fernwright_unset
    CMAKE_TOOLCHAIN_FILE CMAKE_CROSSCOMPILING_EMULATOR CMAKE_POLICY_VERSION_MINIMUM
    CMAKE_BUILD_TYPE CMAKE_CONFIGURATION_TYPES
    CMAKE_GENERATOR CMAKE_GENERATOR_PLATFORM CMAKE_GENERATOR_TOOLSET CMAKE_GENERATOR_INSTANCE
    CC CFLAGS CXX CXXFLAGS CPPFLAGS LDFLAGS RC RCFLAGS
    CMAKE_CXX_COMPILER_LAUNCHER CMAKE_CXX_LINKER_LAUNCHER
    CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES_EXCLUDE CMAKE_CXX_IMPLICIT_LINK_LIBRARIES_EXCLUDE
    CMAKE_OSX_ARCHITECTURES MACOSX_DEPLOYMENT_TARGET
    CMAKE_INSTALL_PREFIX CMAKE_INSTALL_MODE DESTDIR)
  list(TRANSFORM _fernwright_unset PREPEND --unset=)
  set(_fernwright_clean_environment "${CMAKE_COMMAND}" -E env ${_fernwright_unset})

  set(_fernwright_stamp "${_fernwright_host}/complete")
  string(REPLACE ";" "\n" _fernwright_settings "${CMAKE_COMMAND};${_fernwright_arguments}")
  set(_fernwright_done "")
  if(EXISTS "${_fernwright_stamp}")
    file(READ "${_fernwright_stamp}" _fernwright_done)
  endif()
  if(_fernwright_done STREQUAL _fernwright_settings)
    set(_fernwright_steps build install)
  else()
    file(REMOVE_RECURSE "${_fernwright_host}")
    set(_fernwright_steps configure build install)
  endif()
  file(REMOVE "${_fernwright_stamp}")
  # Seconds the first time (a whole build), a fraction after: said once.
  message(CHECK_START
    "fernwright: building fernwright and fernwright-scan for this machine in '${_fernwright_host}'")
  foreach(_fernwright_step IN LISTS _fernwright_steps)
    if(_fernwright_step STREQUAL configure)
      set(_fernwright_command "${CMAKE_COMMAND}" ${_fernwright_arguments})
    elseif(_fernwright_step STREQUAL build)
      set(_fernwright_command "${CMAKE_COMMAND}" --build "${_fernwright_host}/build" --config Release)
    else()
      set(_fernwright_command "${CMAKE_COMMAND}" --install "${_fernwright_host}/build" --config Release)
    endif()
    execute_process(
      COMMAND ${_fernwright_clean_environment} ${_fernwright_command}
      RESULT_VARIABLE _fernwright_result
      OUTPUT_VARIABLE _fernwright_output
      ERROR_VARIABLE _fernwright_output
    )
    if(NOT _fernwright_result EQUAL 0)
      message(CHECK_FAIL "failed")
      message(FATAL_ERROR
        "fernwright: cannot ${_fernwright_step} fernwright for this machine in "
        "'${_fernwright_host}/build':\n${_fernwright_output}\n"
        "Set FERNWRIGHT_HOST_CXX_COMPILER to this machine's C++ compiler, or "
        "FERNWRIGHT_EXECUTABLE and FERNWRIGHT_SCAN_EXECUTABLE to a fernwright and a "
        "fernwright-scan built or installed beforehand; the next configure tries again.")
    endif()
  endforeach()
  set(_fernwright_program "${_fernwright_host}/install/bin/fernwright${_fernwright_suffix}")
  if(CMAKE_HOST_WIN32)
    set(_fernwright_scan_program "${_fernwright_host}/install/bin/fernwright-scan.exe")
  else()
    set(_fernwright_scan_program "${_fernwright_host}/install/libexec/fernwright/fernwright-scan")
  endif()
  foreach(_fernwright_installed IN ITEMS "${_fernwright_program}" "${_fernwright_scan_program}")
    if(NOT EXISTS "${_fernwright_installed}")
      message(CHECK_FAIL "failed")
      message(FATAL_ERROR "fernwright: the build for this machine installed no "
                          "'${_fernwright_installed}'")
    endif()
  endforeach()
  file(WRITE "${_fernwright_stamp}" "${_fernwright_settings}")
  message(CHECK_PASS "done")
  if(FERNWRIGHT_EXECUTABLE)
    set(_fernwright_program "${FERNWRIGHT_EXECUTABLE}")
  endif()
  if(FERNWRIGHT_SCAN_EXECUTABLE)
    set(_fernwright_scan_program "${FERNWRIGHT_SCAN_EXECUTABLE}")
  endif()
endif()

if(NOT TARGET fernwright::fernwright)
  add_executable(fernwright::fernwright IMPORTED GLOBAL)
endif()
set_target_properties(fernwright::fernwright PROPERTIES IMPORTED_LOCATION "${_fernwright_program}")
if(NOT TARGET fernwright::scan)
  add_executable(fernwright::scan IMPORTED GLOBAL)
endif()
set_target_properties(fernwright::scan PROPERTIES IMPORTED_LOCATION "${_fernwright_scan_program}")
