# The unpacked native archive on this machine: the module links no sanitizer runtime and finds
# the stand-in it needs beside it, and the packaged vopxi-find lists the packaged example
# chassis. Run with cmake -P and -D UNPACKED, MACHINE, TABLE.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")
set(module "${UNPACKED}/lib/libvopxilur.so")
run_program(libraries ldd "${module}")
if(libraries MATCHES "(lib[a-z]*san[^ ]*)")
  message(FATAL_ERROR "${module} needs the sanitizer runtime ${CMAKE_MATCH_1}:\n${libraries}")
endif()
if(NOT libraries MATCHES "libwinstandin\\.so => ${UNPACKED}/lib/libwinstandin\\.so")
  message(FATAL_ERROR "${module} does not find the stand-in beside it:\n${libraries}")
endif()

run_program(found "${UNPACKED}/bin/vopxi-find" --machine "${MACHINE}")
file(READ "${TABLE}" expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "vopxi-find printed\n${found}\nexpected\n${expected}")
endif()
message("${module}:\n${libraries}")
