# The README's worked --explain example, run as the shipped README says, from the unpacked
# package's folder with what the package holds, prints exactly the lines the README shows.
# Natively the README's own command line runs (vopxi-sim with the packaged example); for
# Windows, under EMULATOR (a |-separated command), the packaged vopxi-devsim loads the example,
# the packaged vopxi-find explains it, and vopxi-devsim clears it again. Run with cmake -P and
# -D UNPACKED, optionally EMULATOR.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")
set(readme "${UNPACKED}/share/doc/vopxilur/README.md")
file(READ "${readme}" text)
if(NOT text MATCHES "\n\\$ (bin/vopxi-sim ([^ \n]+) -- bin/vopxi-find --explain)\n([^`]*)```")
  message(FATAL_ERROR "${readme} shows no worked example of bin/vopxi-sim ... -- bin/vopxi-find --explain")
endif()
set(command "${CMAKE_MATCH_1}")
set(example "${CMAKE_MATCH_2}")
set(expected "${CMAKE_MATCH_3}")

if(DEFINED EMULATOR)
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  run_program(output WORKING_DIRECTORY "${UNPACKED}" ${emulator} bin/vopxi-devsim.exe load "${example}")
  run_program(printed RESULT_VARIABLE result ERROR_VARIABLE errors WORKING_DIRECTORY "${UNPACKED}"
    ${emulator} bin/vopxi-find.exe --explain)
  run_program(output WORKING_DIRECTORY "${UNPACKED}" ${emulator} bin/vopxi-devsim.exe clear)
  set(command "vopxi-find.exe --explain after vopxi-devsim.exe load ${example}")
else()
  separate_arguments(arguments UNIX_COMMAND "${command}")
  run_program(printed RESULT_VARIABLE result ERROR_VARIABLE errors WORKING_DIRECTORY "${UNPACKED}" ${arguments})
endif()
if(NOT result EQUAL 0 OR NOT printed STREQUAL expected)
  message(FATAL_ERROR "${command} (exit ${result}) printed\n${printed}${errors}\nthe README shows\n${expected}")
endif()
message("${command}: as the README shows")
