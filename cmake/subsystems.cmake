# Native functions and classes register themselves from static initialisers
# in their own object files, which nothing else references: whoever links
# Core or a subsystem library takes every object of it (whole archive), not
# only the referenced ones, also from a build that includes this project.
function(halvorn_take_whole lib)
  target_link_options(${lib} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
endfunction()
# Links Core and the named libraries (a subsystem's own) into target, whole.
function(halvorn_link_whole target)
  target_link_libraries(${target} PRIVATE core ${ARGN})
endfunction()


# halvorn_add_subsystem(<lib> [BUILD_VARIANT] [BASE] [BY_REFERENCE] [OWN_TEST_SUPPORT] [OWN_TESTS]
#   DIRS <folder> ... [EXCLUDE <file> ...] [SOURCES <file> ...] LIBS <lib> ... [TEST_LIBS <lib> ...]
#   [APART <folder> ...]):
# one library from every *.cpp of the named folders (relative to the calling
# CMakeLists.txt) but the EXCLUDE'd ones, and the further SOURCES after them,
# taken whole by whoever links it, and the tests of each
# <folder>/tests/<name>_test.cpp as the CTest tests <lib>_<name>, compiled
# together (<lib>_tests_objects) and linked as one test program,
# <lib>_tests (see halvorn_add_tests and HALVORN_TEST_GROUP). A folder's
# tests/support/*.cpp, when present, form <lib>_test_support, linked into its
# tests (and usable by later subsystems' tests and benchmarks).
# BUILD_VARIANT: the library reads what a build variant sets, so programs
# and tests link one (see halvorn_add_test).
# BASE: every other library links this one (the host layer, Core), so the
# programs need not name it, and its tests link no Core of their own.
# BY_REFERENCE: whoever links it takes only the objects it references (it
# registers nothing from static initialisers); the programs name it.
# OWN_TEST_SUPPORT: the folder makes <lib>_test_support itself; the tests
# link the TEST_LIBS directly.
# OWN_TESTS: the folder adds the library's tests itself.
# ROOT_IN_PATH_ORDER: the calling folder's own sources (".") sort among the
# other folders' by their paths, not before them, so they fall into the unity
# groups they were first compiled in (Core).
# APART: folders (their sources among SOURCES) whose tests are named
# <lib>_<folder>_<name> and compile apart from the others, into the same
# program.
function(halvorn_add_subsystem lib)
  cmake_parse_arguments(S "BUILD_VARIANT;BASE;BY_REFERENCE;OWN_TEST_SUPPORT;OWN_TESTS;ROOT_IN_PATH_ORDER" ""
    "DIRS;EXCLUDE;SOURCES;LIBS;TEST_LIBS;APART" ${ARGN})
  if(S_BUILD_VARIANT)
    set_property(GLOBAL APPEND PROPERTY HALVORN_VARIANT_LIBS ${lib} ${lib}_test_support)
  endif()
  set(src_globs)
  set(support_globs)
  foreach(dir ${S_DIRS})
    if(S_ROOT_IN_PATH_ORDER AND dir STREQUAL ".")
      list(APPEND src_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
      list(APPEND src_globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    endif()
    list(APPEND support_globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tests/support/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${src_globs})
  list(TRANSFORM S_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  foreach(source ${sources})
    cmake_path(NORMAL_PATH source OUTPUT_VARIABLE normal)
    if(normal IN_LIST S_EXCLUDE)
      list(REMOVE_ITEM sources ${source})
    endif()
  endforeach()
  if(sources OR S_SOURCES)
    halvorn_unity_sources(sources ${lib} ${sources} ${S_SOURCES})
    add_library(${lib} STATIC ${sources})
    target_link_libraries(${lib} PUBLIC ${S_LIBS})
    target_compile_options(${lib} PRIVATE ${HALVORN_LIBRARY_WARNINGS})
    if(NOT S_BY_REFERENCE)
      halvorn_take_whole(${lib})
      if(NOT S_BASE)
        set_property(GLOBAL APPEND PROPERTY HALVORN_SUBSYSTEM_LIBS ${lib})
      endif()
    endif()
  else()
    add_library(${lib} INTERFACE)
    target_link_libraries(${lib} INTERFACE ${S_LIBS})
  endif()
  if(NOT HALVORN_TESTS)
    return()
  endif()
  if(NOT S_OWN_TEST_SUPPORT)
    file(GLOB support CONFIGURE_DEPENDS ${support_globs})
    if(support)
      halvorn_unity_sources(support ${lib}_test_support ${support})
      add_library(${lib}_test_support STATIC ${support})
      target_link_libraries(${lib}_test_support PUBLIC ${lib} ${S_TEST_LIBS} host_test_support GTest::gtest)
      target_compile_options(${lib}_test_support PRIVATE ${HALVORN_TEST_COMPILE_OPTIONS})
      set_property(TARGET ${lib}_test_support PROPERTY HALVORN_LINE_TABLES ON)
      halvorn_use_test_pch(${lib}_test_support ${lib})
    else()
      add_library(${lib}_test_support INTERFACE)
      target_link_libraries(${lib}_test_support INTERFACE ${lib} ${S_TEST_LIBS})
    endif()
  endif()
  if(S_OWN_TESTS)
    return()
  endif()
  set(HALVORN_TEST_GROUP ${lib}_tests)
  set(test_libs ${lib}_test_support ${lib})
  if(S_OWN_TEST_SUPPORT)
    list(APPEND test_libs ${S_TEST_LIBS})
  endif()
  if(NOT S_BASE)
    list(APPEND test_libs core)
  endif()
  set(subsystem_tests)
  foreach(dir ${S_DIRS})
    if(NOT dir IN_LIST S_APART)
      halvorn_add_tests(${lib}_tests ${lib}_ ${CMAKE_CURRENT_SOURCE_DIR}/${dir} COLLECT subsystem_tests
        LIBS ${test_libs})
    endif()
  endforeach()
  if(subsystem_tests)
    halvorn_add_test(${lib}_tests SOURCES ${subsystem_tests} PREFIX ${lib}_ LIBS ${test_libs})
  endif()
  foreach(dir ${S_APART})
    halvorn_add_tests(${lib}_${dir}_tests ${lib}_${dir}_ ${CMAKE_CURRENT_SOURCE_DIR}/${dir} LIBS ${test_libs})
  endforeach()
endfunction()
