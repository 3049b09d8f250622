# Windows: vopxi-devsim loads a machine description into the registry, vopxi-find (a process
# of its own) lists what the module finds there, vopxi-devsim clears it again. Run with
# cmake -P and -D EMULATOR=<a|b> DEVSIM=<exe> FIND=<exe> MACHINE=<path> TABLE=<file>.
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
function(run)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run("${DEVSIM}" load "${MACHINE}")
run("${FIND}")
set(found "${run_output}")
run("${DEVSIM}" clear)
file(READ "${TABLE}" expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "vopxi-find printed\n${found}\nexpected\n${expected}")
endif()
