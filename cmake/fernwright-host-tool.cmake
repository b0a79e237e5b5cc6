# fernwright::fernwright for a project that vendors fernwright's source: the
# program is built for the build machine at configure time (a cross build's
# compiler makes programs that cannot run here) and imported from there.
#
#   FERNWRIGHT_EXECUTABLE         a fernwright to use instead, built or
#                                 installed beforehand (for a build machine
#                                 without a C++ compiler)
#   FERNWRIGHT_HOST_CXX_COMPILER  the build machine's C++ compiler; by default
#                                 the one CMake finds there

set(FERNWRIGHT_EXECUTABLE "" CACHE FILEPATH
    "A fernwright for this machine to use instead of building one")
set(FERNWRIGHT_HOST_CXX_COMPILER "" CACHE FILEPATH
    "This machine's C++ compiler for building fernwright (empty: the one CMake finds)")

if(FERNWRIGHT_EXECUTABLE)
  set(_fernwright_program "${FERNWRIGHT_EXECUTABLE}")
else()
  set(_fernwright_host "${CMAKE_CURRENT_BINARY_DIR}/host")
  set(_fernwright_arguments
    -S "${CMAKE_CURRENT_SOURCE_DIR}" -B "${_fernwright_host}/build" -G "${CMAKE_GENERATOR}"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    "-DCMAKE_INSTALL_PREFIX=${_fernwright_host}/install")
  if(CMAKE_MAKE_PROGRAM)
    list(APPEND _fernwright_arguments "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
  endif()
  if(FERNWRIGHT_HOST_CXX_COMPILER)
    list(APPEND _fernwright_arguments "-DCMAKE_CXX_COMPILER=${FERNWRIGHT_HOST_CXX_COMPILER}")
  endif()
  # Nothing of the project's cross build may reach this one: no toolchain
  # file, no compiler or flags from the environment.
  set(_fernwright_clean_environment
    "${CMAKE_COMMAND}" -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=CXX --unset=CXXFLAGS
    --unset=CPPFLAGS --unset=LDFLAGS --unset=CMAKE_BUILD_TYPE --unset=CMAKE_GENERATOR_PLATFORM
    --unset=CMAKE_GENERATOR_TOOLSET)
  set(_fernwright_steps configure build install)
  foreach(_fernwright_step IN LISTS _fernwright_steps)
    if(_fernwright_step STREQUAL configure)
      if(EXISTS "${_fernwright_host}/build/CMakeCache.txt")
        continue()
      endif()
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
      message(FATAL_ERROR
        "fernwright: cannot ${_fernwright_step} fernwright for this machine in "
        "'${_fernwright_host}/build':\n${_fernwright_output}\n"
        "Set FERNWRIGHT_HOST_CXX_COMPILER to this machine's C++ compiler, or "
        "FERNWRIGHT_EXECUTABLE to a fernwright built or installed beforehand.")
    endif()
  endforeach()
  set(_fernwright_program "${_fernwright_host}/install/bin/fernwright${CMAKE_HOST_EXECUTABLE_SUFFIX}")
endif()

if(NOT TARGET fernwright::fernwright)
  add_executable(fernwright::fernwright IMPORTED GLOBAL)
endif()
set_target_properties(fernwright::fernwright PROPERTIES IMPORTED_LOCATION "${_fernwright_program}")
