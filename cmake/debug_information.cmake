# Full debug information (the libraries and programs; test, fuzz replay and
# benchmark code, targets with the property HALVORN_LINE_TABLES, has line
# tables only) is split out of the objects (.dwo files beside them), so that
# archives and the many programs that take the libraries whole copy and link
# only the code and line tables; the debugger reads the rest from the build
# folder (run it from the project's root: the root is mapped out of the
# paths). Variables are not tracked through the optimised code (neither
# assignment tracking, which costs an optimised library unit 5 to 7% of its
# compile time, the rasteriser's a quarter, nor the tracking of locations,
# another 3%): the debugger shows the locals and arguments that live in
# memory, the others as optimised out; types, backtraces and lines are the
# same. The linker turns the name tables that split debug information carries
# into the debugger's index, smaller (a program 7% smaller) and read faster.
if(NOT HALVORN_SANITIZE AND NOT HALVORN_TSAN AND NOT HALVORN_FUZZ)
  set(full_debug $<AND:$<CONFIG:Debug,RelWithDebInfo>,$<NOT:$<BOOL:$<TARGET_PROPERTY:HALVORN_LINE_TABLES>>>>)
  add_compile_options($<${full_debug}:-gsplit-dwarf> $<${full_debug}:-fno-var-tracking-assignments>
    $<${full_debug}:-fno-var-tracking>)
  # Asked of the linker chosen above (the system's own has no index).
  set(CMAKE_REQUIRED_FLAGS)
  if(HALVORN_FAST_LINKER AND HALVORN_HAS_MOLD)
    set(CMAKE_REQUIRED_FLAGS -fuse-ld=mold)
  elseif(HALVORN_FAST_LINKER AND HALVORN_HAS_LLD)
    set(CMAKE_REQUIRED_FLAGS -fuse-ld=lld)
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX LINKER:--gdb-index HALVORN_HAS_GDB_INDEX)
  set(CMAKE_REQUIRED_FLAGS)
  if(HALVORN_HAS_GDB_INDEX)
    add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:LINKER:--gdb-index>)
  endif()
endif()
