# Linking: the order of a program's link line, and a fast linker when the
# compiler can use one (HALVORN_FAST_LINKER).

# Programs link their own objects before the target's link options, so the
# whole-archive libraries named there come after them: a test's own
# definition of a late-bound (weak) function is then the one the linker keeps.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <OBJECTS> <LINK_FLAGS> -o <TARGET> <LINK_LIBRARIES>")

# The sanitizer build keeps the system linker: mold placed the read-only-after-
# relocation range of its instrumented programs on an unmapped page, and the
# loader refused them.
if(HALVORN_FAST_LINKER AND NOT HALVORN_SANITIZE AND NOT HALVORN_TSAN)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold HALVORN_HAS_MOLD)
  if(HALVORN_HAS_MOLD)
    add_link_options(-fuse-ld=mold)
  else()
    check_linker_flag(CXX -fuse-ld=lld HALVORN_HAS_LLD)
    if(HALVORN_HAS_LLD)
      add_link_options(-fuse-ld=lld)
    endif()
  endif()
endif()
