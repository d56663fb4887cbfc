# Test and fuzz replay sources: little debug information (lines only: their
# targets have the property HALVORN_LINE_TABLES), and in the optimised build
# with debug information no optimisation, so that they compile fast (a quarter
# less processor time than -Og; the test framework's templates are most of
# their code, and the work a test does runs in the optimised libraries under
# test, which keep their optimisation and all their debug information). The
# instrumented build keeps -Og: unoptimised instrumented code is larger.
# Benchmarks: lines only.
set(HALVORN_BENCH_COMPILE_OPTIONS $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
if(HALVORN_SANITIZE OR HALVORN_TSAN)
  set(HALVORN_TEST_OPTIMISATION -Og)
else()
  set(HALVORN_TEST_OPTIMISATION -O0)
endif()
set(HALVORN_TEST_COMPILE_OPTIONS ${HALVORN_BENCH_COMPILE_OPTIONS}
  $<$<CONFIG:RelWithDebInfo>:${HALVORN_TEST_OPTIMISATION}>)

# Test programs: each takes its libraries whole (an instrumented one is
# several times the size of a plain one), so the folders' tests of one
# subsystem are linked as one program per build variant (HALVORN_TEST_GROUP
# names it while the caller adds the folders' tests), made at the end of the
# configuration by halvorn_make_test_groups: fewer and shorter links and a
# smaller build folder. Every file's cases stay a CTest test of their own. A
# file that defines a late-bound function keeps its program of its own.
function(halvorn_test_group_add group objects libs variant prefix sources)
  get_property(groups GLOBAL PROPERTY HALVORN_TEST_GROUPS)
  if(NOT group IN_LIST groups)
    set_property(GLOBAL APPEND PROPERTY HALVORN_TEST_GROUPS ${group})
    # The program lies, and its tests run, in the build folder of the
    # subsystem that names it.
    set_property(GLOBAL PROPERTY HALVORN_TEST_GROUP_${group}_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set_property(GLOBAL APPEND PROPERTY HALVORN_TEST_GROUP_${group}_OBJECTS ${objects})
  set_property(GLOBAL APPEND PROPERTY HALVORN_TEST_GROUP_${group}_LIBS ${libs})
  if(variant)
    set_property(GLOBAL PROPERTY HALVORN_TEST_GROUP_${group}_VARIANT ON)
  endif()
  set(named)
  foreach(source ${sources})
    get_filename_component(file ${source} NAME)
    string(REGEX REPLACE "_test\\.cpp$" "" name ${file})
    list(APPEND named ${prefix}${name} ${file})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HALVORN_TEST_GROUP_${group}_TESTS ${named})
endfunction()

function(halvorn_make_test_groups)
  get_property(groups GLOBAL PROPERTY HALVORN_TEST_GROUPS)
  foreach(group ${groups})
    get_property(objects GLOBAL PROPERTY HALVORN_TEST_GROUP_${group}_OBJECTS)
    get_property(libs GLOBAL PROPERTY HALVORN_TEST_GROUP_${group}_LIBS)
    get_property(variant GLOBAL PROPERTY HALVORN_TEST_GROUP_${group}_VARIANT)
    get_property(named GLOBAL PROPERTY HALVORN_TEST_GROUP_${group}_TESTS)
    get_property(dir GLOBAL PROPERTY HALVORN_TEST_GROUP_${group}_DIR)
    list(REMOVE_DUPLICATES libs)
    list(TRANSFORM objects REPLACE "^(.+)$" "$<TARGET_OBJECTS:\\1>")
    if(variant)
      set(kinds multiplayer single-player)
    else()
      set(kinds plain)
    endif()
    foreach(kind ${kinds})
      set(suffix)
      set(build)
      set(label)
      if(kind STREQUAL "multiplayer")
        set(build build_mp)
        set(label ${kind})
      elseif(kind STREQUAL "single-player")
        set(suffix _sp)
        set(build build_sp)
        set(label ${kind})
      endif()
      add_executable(${group}${suffix} ${objects})
      set_property(TARGET ${group}${suffix} PROPERTY RUNTIME_OUTPUT_DIRECTORY ${dir})
      target_link_libraries(${group}${suffix} PRIVATE ${libs} ${build} host_test_main GTest::gtest)
      set(pending ${named})
      set(tests)
      while(pending)
        list(POP_FRONT pending name file)
        add_test(NAME ${name}${suffix} COMMAND ${group}${suffix} --tests-of=${file} WORKING_DIRECTORY ${dir})
        list(APPEND tests ${name}${suffix})
      endwhile()
      if(label)
        set_tests_properties(${tests} PROPERTIES LABELS ${label})
      endif()
      halvorn_sanitize_tests(${tests})
    endforeach()
  endforeach()
endfunction()

# halvorn_path_definitions(<target> <macro> <path> ...): each macro stands for
# a path of this build (a folder, a program) in the target's code, as a
# constant text. A path written into a definition on the command line would
# differ from clone to clone, and the compiler cache would miss every unit of
# the target in another clone; here the texts are in a generated source of
# the target, and a generated header that its units include first, the same
# in every clone, names them. (That header comes before any precompiled
# one, so the target goes without.)
function(halvorn_path_definitions target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/paths)
  set(header "// The paths of this build that ${target} uses, made by the build.\n#pragma once\n")
  set(source "// The paths of this build that ${target} uses, made by the build.\n")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending macro path)
    string(APPEND header "extern const char* const HalvornPath_${macro};\n#define ${macro} HalvornPath_${macro}\n")
    string(APPEND source "extern const char* const HalvornPath_${macro} = \"${path}\";\n")
  endwhile()
  file(CONFIGURE OUTPUT ${dir}/${target}_paths.h CONTENT "${header}")
  file(GENERATE OUTPUT ${dir}/${target}_paths.cpp CONTENT "${source}")
  target_sources(${target} PRIVATE ${dir}/${target}_paths.cpp)
  target_compile_options(${target} PRIVATE -include ${dir}/${target}_paths.h)
  set_property(TARGET ${target} PROPERTY DISABLE_PRECOMPILE_HEADERS ON)
endfunction()

# halvorn_add_test(<program> SOURCES <file> ... LIBS <lib> ... [PREFIX <prefix>]
#   [TESTS <test> <file>[,<file>...] ...]):
# one GoogleTest program from the sources. Without PREFIX or TESTS, CTest runs
# it as the test <program>; with PREFIX, as one test <prefix><name> per source
# file <name>_test.cpp, which runs the cases of that file (--tests-of), so the
# listing and any failure stay per file; with TESTS, as the tests named there,
# each running the cases of its files (their names, comma-separated). The
# shared test main maps the console memory before any test runs. A test of a library that reads a build variant
# (HALVORN_VARIANT_LIBS) is compiled once and linked twice: <program> with the
# multiplayer variant and <program>_sp with the single-player one, so CTest
# runs it in both builds (its tests get "_sp" and labels "multiplayer" and
# "single-player"); a test case that needs one build skips itself in the
# other.
function(halvorn_add_test program)
  cmake_parse_arguments(T "" "PREFIX" "SOURCES;LIBS;TESTS" ${ARGN})
  if(NOT HALVORN_TESTS)
    return()
  endif()
  get_property(variant_libs GLOBAL PROPERTY HALVORN_VARIANT_LIBS)
  set(needs_variant OFF)
  foreach(lib ${T_LIBS})
    if(lib IN_LIST variant_libs)
      set(needs_variant ON)
    endif()
  endforeach()
  halvorn_unity_test_batch(HALVORN_UNITY_BATCH ${program} ${T_SOURCES})
  halvorn_unity_sources(unity_sources ${program} ${T_SOURCES})
  add_library(${program}_objects OBJECT ${unity_sources})
  target_link_libraries(${program}_objects PRIVATE ${T_LIBS} GTest::gtest)
  target_compile_options(${program}_objects PRIVATE ${HALVORN_TEST_COMPILE_OPTIONS})
  set_property(TARGET ${program}_objects PROPERTY HALVORN_LINE_TABLES ON)
  halvorn_use_test_pch(${program}_objects ${T_LIBS})
  if(HALVORN_TEST_GROUP AND T_PREFIX)
    halvorn_test_group_add(${HALVORN_TEST_GROUP} ${program}_objects "${T_LIBS}" ${needs_variant} ${T_PREFIX}
      "${T_SOURCES}")
    return()
  endif()
  if(needs_variant)
    halvorn_add_test_program(${program} "${T_LIBS};build_mp" "" multiplayer "${T_PREFIX}" "${T_SOURCES}" "${T_TESTS}")
    halvorn_add_test_program(${program} "${T_LIBS};build_sp" _sp single-player "${T_PREFIX}" "${T_SOURCES}" "${T_TESTS}")
  else()
    halvorn_add_test_program(${program} "${T_LIBS}" "" "" "${T_PREFIX}" "${T_SOURCES}" "${T_TESTS}")
  endif()
endfunction()

function(halvorn_add_test_program program libs suffix label prefix sources named)
  add_executable(${program}${suffix} $<TARGET_OBJECTS:${program}_objects>)
  target_link_libraries(${program}${suffix} PRIVATE ${libs} host_test_main GTest::gtest)
  set(tests)
  if(named)
    while(named)
      list(POP_FRONT named name files)
      string(REPLACE "," ";" files "${files}")
      list(TRANSFORM files PREPEND --tests-of=)
      add_test(NAME ${name}${suffix} COMMAND ${program}${suffix} ${files})
      list(APPEND tests ${name}${suffix})
    endwhile()
  elseif(prefix)
    foreach(source ${sources})
      get_filename_component(file ${source} NAME)
      string(REGEX REPLACE "_test\\.cpp$" "" name ${file})
      add_test(NAME ${prefix}${name}${suffix} COMMAND ${program}${suffix} --tests-of=${file})
      list(APPEND tests ${prefix}${name}${suffix})
    endforeach()
  else()
    add_test(NAME ${program}${suffix} COMMAND ${program}${suffix})
    set(tests ${program}${suffix})
  endif()
  if(label)
    set_tests_properties(${tests} PROPERTIES LABELS ${label})
  endif()
  halvorn_sanitize_tests(${tests})
endfunction()

# halvorn_add_tests(<program> <prefix> <folder> [ONLY <regex>] [EXCLUDE <regex>] LIBS <lib> ...):
# the tests of <folder>/tests/<name>_test.cpp (those whose <name> matches
# ONLY and not EXCLUDE) as the CTest tests <prefix><name>, all in one program
# <program> (see halvorn_add_test), but for a file that defines a late-bound
# function itself (its folder marks it with the source property
# HALVORN_DEFINES_LATE_BOUND): its definition must reach its own cases only,
# so it becomes a program of its own, <prefix><name>. COLLECT <var>: the shared
# sources are appended to <var> instead, so that the caller compiles several
# folders' tests (of the same libraries and prefix) together in fewer units.
function(halvorn_add_tests program prefix folder)
  cmake_parse_arguments(T "" "ONLY;EXCLUDE;COLLECT" "LIBS" ${ARGN})
  if(NOT HALVORN_TESTS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/tests/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(_halvorn_shared)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "_test$" "" name ${name})
    if((T_ONLY AND NOT name MATCHES "${T_ONLY}") OR (T_EXCLUDE AND name MATCHES "${T_EXCLUDE}"))
      continue()
    endif()
    get_source_file_property(own ${source} HALVORN_DEFINES_LATE_BOUND)
    if(own)
      halvorn_add_test(${prefix}${name} SOURCES ${source} LIBS ${T_LIBS})
    else()
      list(APPEND _halvorn_shared ${source})
    endif()
  endforeach()
  if(T_COLLECT)
    set(${T_COLLECT} ${${T_COLLECT}} ${_halvorn_shared} PARENT_SCOPE)
  elseif(_halvorn_shared)
    halvorn_add_test(${program} SOURCES ${_halvorn_shared} PREFIX ${prefix} LIBS ${T_LIBS})
  endif()
endfunction()
