# Windows: a machine loaded into the test prefix is captured, the capture is loaded into a new
# prefix and captured again. The module lists the same in both prefixes, vopxi-find --explain
# gives each device the same verdict, location, description and serial number (only the
# simulation's numbering of the devices may differ, as the capture leaves out devices of other
# classes), and the second capture is byte for byte the first. Run with cmake -P and -D RUNNER=<run-with-wine.sh> PREFIX=<dir>
# FRESH=<dir> DEVSIM=<exe> FIND=<exe> MACHINES=<host path|...> WORK=<dir> WORK_HOST=<host path of WORK>.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")

# The new prefix of the last run goes first, with the server that may still hold it.
run_program(output "${RUNNER}" "${FRESH}" --remove)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(REPLACE "|" ";" MACHINES "${MACHINES}")

# One new prefix for all machines (making one takes most of the time); each load replaces
# every simulated device of the one before.
set(number 0)
foreach(machine IN LISTS MACHINES)
  math(EXPR number "${number} + 1")
  run_program(output "${RUNNER}" "${PREFIX}" "${DEVSIM}" load "${machine}")
  run_program(original "${RUNNER}" "${PREFIX}" "${FIND}" --explain)
  run_program(output "${RUNNER}" "${PREFIX}" "${DEVSIM}" capture "${WORK_HOST}\\${number}-first.json")
  run_program(output "${RUNNER}" "${PREFIX}" "${DEVSIM}" clear)

  run_program(output "${RUNNER}" "${FRESH}" "${DEVSIM}" load "${WORK_HOST}\\${number}-first.json")
  run_program(replayed "${RUNNER}" "${FRESH}" "${FIND}" --explain)
  string(REGEX REPLACE "ROOT\\\\VOPXISIM\\\\[0-9]+" "ROOT\\\\VOPXISIM\\\\n" original "${original}")
  string(REGEX REPLACE "ROOT\\\\VOPXISIM\\\\[0-9]+" "ROOT\\\\VOPXISIM\\\\n" replayed "${replayed}")
  if(NOT original MATCHES "location \"PXI chassis 1, slot 2\", description ")
    message(FATAL_ERROR "${machine}: vopxi-find --explain names no location and description:\n${original}")
  endif()
  run_program(output "${RUNNER}" "${FRESH}" "${DEVSIM}" capture "${WORK_HOST}\\${number}-second.json")

  if(NOT replayed STREQUAL original)
    message(FATAL_ERROR "${machine}: vopxi-find printed\n${replayed}\nfrom the capture, but\n${original}\nfrom the original")
  endif()
  file(SHA256 "${WORK}/${number}-first.json" first)
  file(SHA256 "${WORK}/${number}-second.json" second)
  if(NOT first STREQUAL second)
    file(READ "${WORK}/${number}-first.json" first_text)
    file(READ "${WORK}/${number}-second.json" second_text)
    message(FATAL_ERROR "${machine}: the second capture differs from the first:\n${first_text}\n---\n${second_text}")
  endif()
  message("${machine}: the same listing from the capture, and the same second capture\n${original}")
endforeach()
run_program(output "${RUNNER}" "${FRESH}" --remove)
