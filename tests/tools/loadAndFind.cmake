# Windows: vopxi-devsim loads a machine description into the registry, vopxi-find (a process
# of its own) lists what the module finds there, vopxi-devsim clears it again. Run with
# cmake -P and -D EMULATOR=<a|b> DEVSIM=<exe> FIND=<exe> MACHINE=<path> TABLE=<file>.
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")

run_program(loaded ${EMULATOR} "${DEVSIM}" load "${MACHINE}")
run_program(found ${EMULATOR} "${FIND}")
run_program(cleared ${EMULATOR} "${DEVSIM}" clear)
file(READ "${TABLE}" expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "vopxi-find printed\n${found}\nexpected\n${expected}")
endif()
