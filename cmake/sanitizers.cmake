# The instrumented builds: AddressSanitizer and UndefinedBehaviorSanitizer
# (HALVORN_SANITIZE), ThreadSanitizer (HALVORN_TSAN), and the libFuzzer
# targets' build (HALVORN_FUZZ, clang), and the options their tests run with.
if(HALVORN_TSAN AND (HALVORN_SANITIZE OR HALVORN_FUZZ))
  message(FATAL_ERROR "HALVORN_TSAN cannot be combined with HALVORN_SANITIZE or HALVORN_FUZZ: "
    "ThreadSanitizer and AddressSanitizer each own the address space; configure a folder of its own")
endif()
if(HALVORN_SANITIZE)
  # Line tables only, compressed in objects and programs (zlib): all the
  # sanitizers' reports need, and the instrumented programs, which take the
  # libraries whole, stay small enough for the build to fit in 10 GB.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer $<$<CONFIG:Debug,RelWithDebInfo>:-g1> -gz)
  add_link_options(-fsanitize=address,undefined -gz)
  # Instrumented programs outgrow the 60 MB below the console's video memory
  # at 0x04000000: they load above the console's memory, still below 2 GB.
  add_link_options(-Wl,-Ttext-segment=0x10000000)
endif()
if(HALVORN_TSAN)
  # ThreadSanitizer keeps the low 512 GB for the program, so the console's
  # memory at 0x04000000 and 0x08000000 (and the mirrors 0x40000000 above)
  # maps where it should. Line tables only, as above; the instrumented code
  # outgrows the room below the console's video memory, so it loads above
  # the console's memory too.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer $<$<CONFIG:Debug,RelWithDebInfo>:-g1> -gz)
  add_link_options(-fsanitize=thread -gz)
  add_link_options(-Wl,-Ttext-segment=0x10000000)
endif()
if(HALVORN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HALVORN_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # No vptr check: a class's static constructor runs on its defaults block,
  # which by design is not a constructed object of the class.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Leaks of memory kept for the whole run are suppressed; any undefined
# behaviour report ends the program, so the test fails. Allocation stacks are
# taken by the fast (frame-pointer) unwinder: the slow one takes the C
# library's unwinder lock inside malloc, which deadlocks when the allocation is
# made by that unwinder itself (the software OpenGL driver's code generator
# registering its frames, in the window tests).
set(HALVORN_SANITIZE_TEST_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/core/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# In the ThreadSanitizer build a race report ends the program with a failing
# status, so the test fails even where nothing reads its output; only the
# reports of third-party code named in tsan.supp (with the reason) are left
# out, never the project's own.
set(HALVORN_TSAN_TEST_ENVIRONMENT
  "TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/core/tests/tsan.supp")
# The instrumented programs run several times slower than the plain ones
# (ThreadSanitizer the most): the tests' time limits, their own and the 600 s
# of those that set none, are scaled to match.
if(HALVORN_TSAN)
  set(HALVORN_TEST_TIME_SCALE 5)
elseif(HALVORN_SANITIZE)
  set(HALVORN_TEST_TIME_SCALE 3)
else()
  set(HALVORN_TEST_TIME_SCALE 1)
endif()
set(HALVORN_TEST_DEFAULT_TIMEOUT 600)
# halvorn_test_timeout(<seconds> <test> ...): the tests' time limit, scaled in
# the instrumented builds.
function(halvorn_test_timeout seconds)
  math(EXPR scaled "${seconds} * ${HALVORN_TEST_TIME_SCALE}")
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${scaled})
endfunction()
# halvorn_sanitize_tests(<test> ...): in the sanitizer builds the tests (and
# the programs they start) run with those options, appended to their own
# environment, and a test without a time limit of its own gets the default
# one, scaled. A test added with add_test rather than halvorn_add_test calls
# it after setting its environment.
function(halvorn_sanitize_tests)
  if(HALVORN_SANITIZE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "${HALVORN_SANITIZE_TEST_ENVIRONMENT}")
  elseif(HALVORN_TSAN)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "${HALVORN_TSAN_TEST_ENVIRONMENT}")
  else()
    return()
  endif()
  foreach(test ${ARGN})
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      halvorn_test_timeout(${HALVORN_TEST_DEFAULT_TIMEOUT} ${test})
    endif()
  endforeach()
endfunction()
