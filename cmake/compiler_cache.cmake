# The compiler cache keys paths relative to the project's root and maps the
# root out of the debug information, so a clone in another folder (a CI run)
# hits what this one built.
find_program(HALVORN_CCACHE_PROGRAM ccache)
if(HALVORN_CCACHE AND HALVORN_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers (test code) need the cache to ignore their defines and
  # time macros. Every hit hashes the files its unit included, the 100 MB
  # precompiled header among them (over a second per unit): the inode cache
  # keeps each file's hash by its inode and times, so a build hashes each
  # header once.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_INODECACHE=true
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${HALVORN_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
