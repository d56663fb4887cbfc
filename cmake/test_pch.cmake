# Precompiled headers of test code: the test framework, the standard headers
# tests use most and, for tests that take Core, all of Core's headers, parsed
# once per build instead of once per translation unit. Every test target
# reuses the header of one of two targets whose flags it shares
# (halvorn_test_pch: with Core; halvorn_test_pch_host: for the host layer's
# own tests, which know no Core). The compiler cache keeps working with them
# (compiler_cache.cmake tells it to ignore the header's defines and time
# macros).
option(HALVORN_TEST_PCH "Precompile the headers test code shares" ON)
set(HALVORN_TEST_PCH_STD <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstring> <functional> <map> <memory>
  <string> <vector>)
function(halvorn_make_test_pch name)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${name}.cpp CONTENT "// The precompiled headers' own unit.\n")
  add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE GTest::gtest)
  target_compile_options(${name} PRIVATE ${HALVORN_TEST_COMPILE_OPTIONS})
  set_property(TARGET ${name} PROPERTY HALVORN_LINE_TABLES ON)
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # A precompiled header keeps a checksum of each header it read, comments
  # and all; a unit whose header differs from it includes that header a
  # second time. The cache's preprocessed key ignores comments, so it would
  # hand back a header made from files that differ in comments only (an
  # older commit, another clone): depend mode keys on the headers' own bytes.
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER env CCACHE_DEPEND=true ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()
# halvorn_use_test_pch(<target> <libs>...): the target's sources start with the
# precompiled test headers (Core's unless it links only the host layer).
function(halvorn_use_test_pch target)
  if(NOT HALVORN_TEST_PCH OR NOT HALVORN_TESTS)
    return()
  endif()
  set(pch halvorn_test_pch_host)
  foreach(lib ${ARGN})
    if(NOT lib MATCHES "^(host|host_test_support|movie_fixtures|GTest::gtest)$")
      set(pch halvorn_test_pch)
    endif()
  endforeach()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()
