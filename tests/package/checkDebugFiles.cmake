# What a host author debugs and links with, from the unpacked Windows archive: the DLL holds no
# DWARF; its PDB, found beside it, lists the six entry points as public functions and maps
# nVOPXIFINDER100_openList's address to the line of its definition, as a debugger symbolising a
# crash dump does; vopxilur.lib imports all six. Run with cmake -P and -D UNPACKED, PDBUTIL,
# NM, PEINFO, SYMBOLIZER, ENTRY_POINTS (the entry points' source file).
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")
set(dll "${UNPACKED}/bin/vopxilur.dll")
set(names openList closeList getNthItem getU32Attribute getStringAttribute getControllerIDSELMap)

run_program(sections "${PEINFO}" "${dll}" section)
if(sections MATCHES "(^|\n)(\\.debug_[a-z_]*)\n")
  message(FATAL_ERROR "${dll} holds the debug section ${CMAKE_MATCH_2}:\n${sections}")
endif()

run_program(publics "${PDBUTIL}" dump --publics "${UNPACKED}/bin/vopxilur.pdb")
run_program(imports "${NM}" "${UNPACKED}/lib/vopxilur.lib")
foreach(name IN LISTS names)
  if(NOT publics MATCHES "S_PUB32 \\[size = [0-9]+\\] `nVOPXIFINDER100_${name}`\n +flags = function")
    message(FATAL_ERROR "vopxilur.pdb has no public function nVOPXIFINDER100_${name}")
  endif()
  if(NOT imports MATCHES " __imp_nVOPXIFINDER100_${name}\n")
    message(FATAL_ERROR "vopxilur.lib does not import nVOPXIFINDER100_${name}")
  endif()
endforeach()

# The address a crash in openList's first instruction would show: image base + export RVA.
run_program(base "${PEINFO}" "${dll}" image-base)
run_program(exports "${PEINFO}" "${dll}" export)
if(NOT exports MATCHES "(^|\n)301 nVOPXIFINDER100_openList (0x[0-9a-f]+)\n")
  message(FATAL_ERROR "no export nVOPXIFINDER100_openList at ordinal 301 in\n${exports}")
endif()
string(STRIP "${base}" base)
math(EXPR address "${base} + ${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)

# clang's CodeView puts a function's first instruction on the line of its opening brace, the
# line after the definition's name.
file(READ "${ENTRY_POINTS}" source)
string(FIND "${source}" "\nint32_t VOPXILUR_CALL nVOPXIFINDER100_openList(" at)
if(at LESS 0)
  message(FATAL_ERROR "the definition of nVOPXIFINDER100_openList is not in ${ENTRY_POINTS}")
endif()
string(SUBSTRING "${source}" 0 ${at} before)
string(SUBSTRING "${source}" ${at} -1 definition)
if(NOT definition MATCHES "^\n[^\n]*\n{\n")
  message(FATAL_ERROR "nVOPXIFINDER100_openList's body does not open on the line after its name")
endif()
string(REGEX MATCHALL "\n" newlines "${before}")
list(LENGTH newlines line)
math(EXPR line "${line} + 3")
run_program(symbol "${SYMBOLIZER}" "--obj=${dll}" "${address}")
# The PDB names its sources from the project's folder under the fixed root /vopxilur, whichever
# folder the release was built in.
if(NOT symbol MATCHES "^nVOPXIFINDER100_openList\n/vopxilur/source/user/entryPoints\\.cpp:${line}:")
  message(FATAL_ERROR "${address} symbolised as\n${symbol}\nnot as nVOPXIFINDER100_openList at entryPoints.cpp:${line}")
endif()
message("${address}: ${symbol}")
