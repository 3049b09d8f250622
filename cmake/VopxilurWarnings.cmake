# Warnings are errors for everything the project compiles itself, C and C++.
set(VOPXILUR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Werror)
set(VOPXILUR_CXX_WARNING_FLAGS -Wnon-virtual-dtor)
function(vopxilur_warnings target)
  target_compile_options(${target} PRIVATE ${VOPXILUR_WARNING_FLAGS}
    "$<$<COMPILE_LANGUAGE:CXX>:${VOPXILUR_CXX_WARNING_FLAGS}>")
endfunction()
