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
# A test program's groups are cut by cost, not by count alone: a program whose
# files cost more than HALVORN_UNITY_TEST_SECONDS in all is split into as
# many groups of equal size as that takes (never more than
# HALVORN_UNITY_TEST_BATCH files a group), so no one unit holds up the end
# of a parallel build. The cost of a file is what its program's units took
# a file in a measured build: milliseconds of a group's compile step
# divided by its files, from a cold build with 8 jobs at once;
# scripts/unity_costs prints them from a build folder's .ninja_log. A
# program without a figure keeps groups of HALVORN_UNITY_TEST_BATCH.
set(HALVORN_UNITY_TEST_SECONDS 30 CACHE STRING "Seconds of measured compile cost a test unity group may hold")
set(halvorn_test_file_ms_core_tests 613)
set(halvorn_test_file_ms_engine_tests 1028)
set(halvorn_test_file_ms_framework_tests 913)
set(halvorn_test_file_ms_game_tests 884)
set(halvorn_test_file_ms_host_ge_tests 671)
set(halvorn_test_file_ms_host_tests 807)
set(halvorn_test_file_ms_menus_tests 857)
set(halvorn_test_file_ms_psp_render_tests 1715)
set(halvorn_test_file_ms_psp_tests 977)
set(halvorn_test_file_ms_pyrel_tests 521)
set(halvorn_test_file_ms_sample_disc_music_test 3532)
set(halvorn_test_file_ms_sample_disc_tests 1723)
set(halvorn_test_file_ms_tool_engine_tests 2516)
set(halvorn_test_file_ms_tool_tests 1786)
set(halvorn_test_file_ms_zuna_audio_tests 1472)
set(halvorn_test_file_ms_zuna_tests 623)

# halvorn_unity_test_batch(<out-var> <program> <source> ...): the group size
# for a test program's sources by the measured cost above.
function(halvorn_unity_test_batch out program)
  set(batch ${HALVORN_UNITY_TEST_BATCH})
  set(cost ${halvorn_test_file_ms_${program}})
  set(files 0)
  foreach(source ${ARGN})
    if(source MATCHES "\\.cpp$")
      math(EXPR files "${files} + 1")
    endif()
  endforeach()
  if(cost AND files GREATER 0)
    math(EXPR budget "${HALVORN_UNITY_TEST_SECONDS} * 1000")
    math(EXPR groups "(${files} * ${cost} + ${budget} - 1) / ${budget}")
    if(groups GREATER 1)
      math(EXPR even "(${files} + ${groups} - 1) / ${groups}")
      if(even LESS batch)
        set(batch ${even})
      endif()
    endif()
  endif()
  set(${out} ${batch} PARENT_SCOPE)
endfunction()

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
