# Sanitizers for everything the project compiles and links, chosen by a preset:
# VOPXILUR_SANITIZE=address,undefined (the native preset and the fuzzers) or thread.
set(VOPXILUR_SANITIZE "" CACHE STRING "Comma-separated -fsanitize= list for every target, or empty")

set(VOPXILUR_SANITIZE_LINK_OPTIONS "")
if(VOPXILUR_SANITIZE)
  add_compile_options("-fsanitize=${VOPXILUR_SANITIZE}" -fno-omit-frame-pointer)
  if(NOT VOPXILUR_SANITIZE STREQUAL "thread")
    # A finding ends the program, so that no test passes over one.
    add_compile_options(-fno-sanitize-recover=all)
  endif()
  set(VOPXILUR_SANITIZE_LINK_OPTIONS "-fsanitize=${VOPXILUR_SANITIZE}")
  add_link_options("${VOPXILUR_SANITIZE_LINK_OPTIONS}")
endif()

# gcc links AddressSanitizer's runtime as a shared library, which must be the first library of a
# process: a library preloaded into an instrumented program (vopxi-sim's machine library) goes
# after it in LD_PRELOAD. Empty where the runtime is linked into each program (clang) or there
# is none.
set(VOPXILUR_SANITIZER_PRELOAD "")
if(VOPXILUR_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libasan.so
    OUTPUT_VARIABLE VOPXILUR_SANITIZER_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

# What the simulation and the toolkit add to their compile options. In a fuzz build only the
# module's comparisons should guide the fuzzer: they keep their edge counters and sanitizers but
# trace no comparisons, whose hooks would otherwise take much of a fuzzer's time on values that
# the input does not choose.
set(VOPXILUR_HARNESS_COMPILE_OPTIONS "")
if(VOPXILUR_BUILD_FUZZERS)
  set(VOPXILUR_HARNESS_COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()
