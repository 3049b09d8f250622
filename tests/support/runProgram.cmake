# For test scripts run with cmake -P.
# run_program(<out_var> <program> [<argument>...]) runs the program and sets <out_var> to what it
# printed on standard output (with Windows line ends made plain). A non-zero exit fails the
# script with the command and everything the program printed.
function(run_program out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\r\n" "\n" output "${output}")
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}\n${output}${errors}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
