# fernwright_add_directories(<target> <top directory>)
#
# Runs fernwright in <top directory> at configure time and includes what it
# writes there, with project_elf set to <target>: every directory of the tree
# becomes an include directory of <target> and its .c, .cpp and .S files its
# sources. A relative <top directory> is taken from the current source
# directory. The configure fails with fernwright's message if it fails.
#
# The file's paths are relative to the parent of <top directory>, while CMake
# resolves relative paths from the current source directory; the helper makes
# them absolute first, so it may be called from any CMakeLists.txt.
function(fernwright_add_directories target top)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "fernwright_add_directories: '${target}' is not a target")
  endif()
  if(NOT TARGET fernwright::fernwright)
    message(FATAL_ERROR "fernwright_add_directories: the fernwright::fernwright target is missing; "
                        "call find_package(fernwright CONFIG REQUIRED) first")
  endif()
  get_filename_component(top_path "${top}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${top_path}")
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}' is not a directory")
  endif()
  get_filename_component(base "${top_path}" DIRECTORY)
  if(base STREQUAL top_path OR base STREQUAL "")
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}' is the root of a file system; "
                        "its paths are absolute and need no helper: include its fernwright.txt")
  endif()

  get_target_property(program fernwright::fernwright LOCATION)
  execute_process(
    COMMAND "${program}"
    WORKING_DIRECTORY "${top_path}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
  )
  if(NOT result EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "fernwright failed in '${top_path}' (${result}): ${error}")
  endif()

  # Each block names its directory relative to `base`, either bare after
  # "PRIVATE " or quoted; each glob pattern is quoted. Put the base in front
  # of every one, glob-escaped in the patterns. Nothing in a directory's own
  # text can look like these pieces: '"', '$' and '*' are always escaped there.
  file(READ "${top_path}/fernwright.txt" text)
  set(include_head "target_include_directories(\${project_elf} PRIVATE ")
  string(REPLACE "${include_head}" "${include_head}\${fernwright_base}/" text "${text}")
  string(REPLACE "${include_head}\${fernwright_base}/\"" "${include_head}\"\${fernwright_base}/"
                 text "${text}")
  set(glob_head "file(GLOB dir_sources \"")
  string(REPLACE "${glob_head}" "${glob_head}\${fernwright_glob_base}/" text "${text}")
  foreach(suffix c cpp)
    string(REPLACE "/*.${suffix}\"  \"" "/*.${suffix}\"  \"\${fernwright_glob_base}/" text
                   "${text}")
  endforeach()

  set(fernwright_base "${base}")
  string(REPLACE "[" "[[]" fernwright_glob_base "${base}")
  string(REPLACE "*" "[*]" fernwright_glob_base "${fernwright_glob_base}")
  string(REPLACE "?" "[?]" fernwright_glob_base "${fernwright_glob_base}")
  set(project_elf "${target}")

  string(MD5 key "${top_path}")
  set(absolute_file "${CMAKE_CURRENT_BINARY_DIR}/fernwright/${target}-${key}.cmake")
  file(WRITE "${absolute_file}" "${text}")
  include("${absolute_file}")
endfunction()
