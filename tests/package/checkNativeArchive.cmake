# The unpacked native archive on this machine: the module links no sanitizer runtime and finds
# the stand-in it needs beside it, and the packaged vopxi-find lists the packaged example
# chassis. Run with cmake -P and -D UNPACKED, MACHINE, TABLE.
set(module "${UNPACKED}/lib/libvopxilur.so")
execute_process(COMMAND ldd "${module}" RESULT_VARIABLE result OUTPUT_VARIABLE libraries ERROR_VARIABLE libraries)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${module} failed:\n${libraries}")
endif()
if(libraries MATCHES "(lib[a-z]*san[^ ]*)")
  message(FATAL_ERROR "${module} needs the sanitizer runtime ${CMAKE_MATCH_1}:\n${libraries}")
endif()
if(NOT libraries MATCHES "libwinstandin\\.so => ${UNPACKED}/lib/libwinstandin\\.so")
  message(FATAL_ERROR "${module} does not find the stand-in beside it:\n${libraries}")
endif()

execute_process(COMMAND "${UNPACKED}/bin/vopxi-find" --machine "${MACHINE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE found ERROR_VARIABLE errors)
file(READ "${TABLE}" expected)
if(NOT result EQUAL 0 OR NOT found STREQUAL expected)
  message(FATAL_ERROR "vopxi-find (${result}) printed\n${found}${errors}\nexpected\n${expected}")
endif()
message("${module}:\n${libraries}")
