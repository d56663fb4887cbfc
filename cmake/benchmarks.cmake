# halvorn_add_bench(<name> SOURCES ... LIBS ...): one Google Benchmark program.
# In a build with debug information its program leaves it out: the
# benchmarks run from the Release build of scripts/bench. There they are
# built with everything; in other builds only with the target "benchmarks"
# (the tests run none of them).
function(halvorn_add_bench name)
  if(HALVORN_TESTS AND HALVORN_BENCH AND benchmark_FOUND)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
      add_executable(${name} ${B_SOURCES})
    else()
      add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
    endif()
    if(NOT TARGET benchmarks)
      add_custom_target(benchmarks)
    endif()
    add_dependencies(benchmarks ${name})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
    target_compile_options(${name} PRIVATE ${HALVORN_BENCH_COMPILE_OPTIONS})
    set_property(TARGET ${name} PROPERTY HALVORN_LINE_TABLES ON)
    target_link_options(${name} PRIVATE LINKER:--strip-debug)
    halvorn_link_whole(${name})
  endif()
endfunction()
