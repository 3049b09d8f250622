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

# What the simulation and the toolkit add to their compile options. In a fuzz build only the
# module's comparisons should guide the fuzzer: they keep their edge counters and sanitizers but
# trace no comparisons, whose hooks would otherwise take much of a fuzzer's time on values that
# the input does not choose.
set(VOPXILUR_HARNESS_COMPILE_OPTIONS "")
if(VOPXILUR_BUILD_FUZZERS)
  set(VOPXILUR_HARNESS_COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()
