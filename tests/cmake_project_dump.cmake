# Included by the first project() of every configure the CMake tests run
# (CMAKE_PROJECT_INCLUDE): at the very end of the configure, after the
# helpers' own deferred work, each target's INCLUDE_DIRECTORIES and SOURCES
# go to <build>/test-dump/<target>.includes and .sources, the entries
# separated by the byte 0x1f, since names may hold a newline. Those of an
# earlier configure are removed first, so one that stops early leaves none.
if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
  return()  # a vendored project's own project()
endif()
get_property(_test_dump_deferred GLOBAL PROPERTY _test_dump_deferred)
if(_test_dump_deferred)
  return()
endif()
set_property(GLOBAL PROPERTY _test_dump_deferred TRUE)
# The project's policies (an old CMP0053, say) must not change the dump.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)

file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/test-dump")

function(_test_dump directory)
  string(ASCII 31 separator)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_property(includes TARGET "${target}" PROPERTY INCLUDE_DIRECTORIES)
    get_property(sources TARGET "${target}" PROPERTY SOURCES)
    list(JOIN includes "${separator}" includes)
    list(JOIN sources "${separator}" sources)
    file(WRITE "${CMAKE_BINARY_DIR}/test-dump/${target}.includes" "${includes}")
    file(WRITE "${CMAKE_BINARY_DIR}/test-dump/${target}.sources" "${sources}")
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _test_dump("${subdirectory}")
  endforeach()
endfunction()

# Deferred twice: the helpers defer their checks to the end of the top
# directory too, after this file's call; the second call comes after theirs.
function(_test_dump_last)
  cmake_language(DEFER CALL _test_dump "${CMAKE_SOURCE_DIR}")
endfunction()
cmake_language(DEFER CALL _test_dump_last)

cmake_policy(POP)
