# The README's worked --explain example, run as the shipped README says, from the unpacked
# package's folder with what the package holds, prints exactly the lines the README shows.
# Natively the README's own command line runs (vopxi-sim with the packaged example); for
# Windows, under EMULATOR (a |-separated command), the packaged vopxi-devsim loads the example,
# the packaged vopxi-find explains it, and vopxi-devsim clears it again. Run with cmake -P and
# -D UNPACKED, optionally EMULATOR.
include("${CMAKE_CURRENT_LIST_DIR}/../support/runProgram.cmake")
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
  execute_process(COMMAND ${emulator} bin/vopxi-devsim.exe load "${example}" WORKING_DIRECTORY "${UNPACKED}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "vopxi-devsim.exe load ${example} failed (${result}):\n${output}")
  endif()
  execute_process(COMMAND ${emulator} bin/vopxi-find.exe --explain WORKING_DIRECTORY "${UNPACKED}"
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
  execute_process(COMMAND ${emulator} bin/vopxi-devsim.exe clear WORKING_DIRECTORY "${UNPACKED}"
    RESULT_VARIABLE cleared OUTPUT_QUIET ERROR_QUIET)
  set(command "vopxi-find.exe --explain after vopxi-devsim.exe load ${example}")
  if(NOT cleared EQUAL 0)
    message(FATAL_ERROR "vopxi-devsim.exe clear failed (${cleared})")
  endif()
else()
  separate_arguments(arguments UNIX_COMMAND "${command}")
  execute_process(COMMAND ${arguments} WORKING_DIRECTORY "${UNPACKED}"
    RESULT_VARIABLE result OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
endif()
string(REPLACE "\r\n" "\n" printed "${printed}")
if(NOT result EQUAL 0 OR NOT printed STREQUAL expected)
  message(FATAL_ERROR "${command} (exit ${result}) printed\n${printed}${errors}\nthe README shows\n${expected}")
endif()
message("${command}: as the README shows")
