# Unity batches: a clean build compiles each library's and test program's
# sources in groups of HALVORN_UNITY_BATCH files, one translation unit per
# group, so the headers they share are parsed once per group. A group file
# includes its members by their path from the project's root, so its text is
# the same in every clone (the compiler cache hits across folders). A source
# marked SKIP_UNITY_BUILD_INCLUSION (it has options of its own) stays alone.
# Members of a group share their file-scope names: two files' helpers of the
# same name in anonymous namespaces clash, or one overloads the other, so
# scripts/unity_clashes lists such names within the groups of a build folder
# (run it after changing a group's size or members).
option(HALVORN_UNITY "Compile sources in groups, one translation unit each" ON)
set(HALVORN_UNITY_BATCH 16 CACHE STRING "Sources per unity group")
# Test code is unoptimised: a unit's fixed cost (loading the precompiled
# headers, instantiating and emitting the test framework's and the shared
# headers' templates) outweighs what a test file adds, and the files of one
# subsystem's tests share most of those inline functions and template
# instances, which a group emits once, so its groups are larger (Core's
# tests as one unit of 64 instead of two of 32: 42 to 29 CPU-s).
set(HALVORN_UNITY_TEST_BATCH 64 CACHE STRING "Test sources per unity group")

# halvorn_unity_sources(<out-var> <name> <source> ...): the sources to compile
# for a target: unity groups <name>_<n>.cpp in the build folder and the
# sources that stay alone. Sources whose property HALVORN_UNITY_APART names
# the same set (they share names that clash with the others) form groups of
# their own, after the others.
# Writes the collected members as the next group (one member stays itself).
macro(_halvorn_unity_flush)
  list(LENGTH members count)
  if(count EQUAL 1)
    list(APPEND result ${PROJECT_SOURCE_DIR}/${members})
  elseif(count GREATER 1)
    set(text "// Unity group of ${name}, made by the build.\n")
    foreach(member ${members})
      string(APPEND text "#include \"${member}\"\n")
    endforeach()
    set(group ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp)
    file(CONFIGURE OUTPUT ${group} CONTENT "${text}" @ONLY)
    list(APPEND result ${group})
    math(EXPR index "${index} + 1")
  endif()
  set(members)
endmacro()

# Adds a member to the group being collected and writes the group out when
# it is full.
macro(_halvorn_unity_add member)
  list(APPEND members ${member})
  list(LENGTH members count)
  if(count EQUAL HALVORN_UNITY_BATCH)
    _halvorn_unity_flush()
  endif()
endmacro()

function(halvorn_unity_sources out name)
  if(NOT HALVORN_UNITY OR HALVORN_UNITY_BATCH LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(members)
  set(index 0)
  set(apart_sets)
  foreach(source ${ARGN})
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_source_file_property(alone ${absolute} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(apart ${absolute} HALVORN_UNITY_APART)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
    if(alone OR relative MATCHES "^\\.\\." OR NOT absolute MATCHES "\\.cpp$")
      list(APPEND result ${absolute})
    elseif(apart)
      list(APPEND apart_sets ${apart})
      list(APPEND apart_${apart} ${relative})
    else()
      _halvorn_unity_add(${relative})
    endif()
  endforeach()
  _halvorn_unity_flush()
  list(REMOVE_DUPLICATES apart_sets)
  foreach(apart ${apart_sets})
    foreach(relative ${apart_${apart}})
      _halvorn_unity_add(${relative})
    endforeach()
    _halvorn_unity_flush()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
