# The README's worked --explain example, run as the shipped README says, from the unpacked
# package's folder with what the package holds, prints exactly the lines the README shows.
# Natively the README's own command line runs (vopxi-sim with the packaged example); for
# Windows the README's three wine commands run under EMULATOR (a |-separated command) in its
# place: the packaged vopxi-devsim loads the example, the packaged vopxi-find explains it, and
# vopxi-devsim clears it again. Run with cmake -P and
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
  # The README's three `wine ...` commands as it writes them (load, explain, clear), each with
  # wine replaced by EMULATOR.
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  string(REGEX MATCHALL "`wine [^`]+`" commands "${text}")
  list(TRANSFORM commands REPLACE "^`wine |`$" "")
  list(TRANSFORM commands REPLACE "\n" " ")
  set(wanted "bin/vopxi-devsim.exe load ${example}" "bin/vopxi-find.exe --explain" "bin/vopxi-devsim.exe clear")
  if(NOT commands STREQUAL wanted)
    message(FATAL_ERROR "${readme}: the commands under Wine are\n  ${commands}\nnot\n  ${wanted}")
  endif()
  foreach(each IN LISTS commands)
    separate_arguments(arguments UNIX_COMMAND "${each}")
    if(each MATCHES "vopxi-find")
      run_program(printed RESULT_VARIABLE result ERROR_VARIABLE errors WORKING_DIRECTORY "${UNPACKED}"
        ${emulator} ${arguments})
    else()
      run_program(output WORKING_DIRECTORY "${UNPACKED}" ${emulator} ${arguments})
    endif()
  endforeach()
  set(command "wine bin/vopxi-find.exe --explain after wine bin/vopxi-devsim.exe load ${example}")
else()
  separate_arguments(arguments UNIX_COMMAND "${command}")
  run_program(printed RESULT_VARIABLE result ERROR_VARIABLE errors WORKING_DIRECTORY "${UNPACKED}" ${arguments})
endif()
if(NOT result EQUAL 0 OR NOT printed STREQUAL expected)
  message(FATAL_ERROR "${command} (exit ${result}) printed\n${printed}${errors}\nthe README shows\n${expected}")
endif()
message("${command}: as the README shows")
