# What of the C++ runtime the built DLL holds, from its PDB (every symbol the link defined, and
# the module's own CodeView records) and its import table:
# - no emulated thread-local storage (__emutls_*): it allocates a thread's block on first use and
#   aborts when that fails, and keeps a semaphore and a TLS index per load that it never gives
#   back. Each thread's exception state is the module's own (__cxa_get_globals and
#   __cxa_get_globals_fast compiled from source/platform/startUp/exceptionState.cpp), a thread-local
#   variable of the image's native TLS;
# - no function-local static with a thread-safe guard (__cxa_guard_acquire): with this runtime
#   each such guard makes a semaphore that is never given back, one per load.
# Run with cmake -P and -D DLL, PDB, PDBUTIL, PEINFO.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")

run_program(publics "${PDBUTIL}" dump --publics "${PDB}")
run_program(globals "${PDBUTIL}" dump --globals "${PDB}")
run_program(imports "${PEINFO}" "${DLL}" imported-function)
if(NOT publics MATCHES "S_PUB32")
  message(FATAL_ERROR "${PDB} lists no public symbols:\n${publics}")
endif()
if(NOT imports MATCHES "(^|\n)msvcrt\\.dll malloc\n")
  message(FATAL_ERROR "the import table of ${DLL} was not read:\n${imports}")
endif()

set(failures "")
foreach(listing publics globals)
  string(REGEX MATCHALL "`[^`\n]*(__emutls|__cxa_guard_)[^`\n]*`" found "${${listing}}")
  list(REMOVE_DUPLICATES found)
  foreach(name IN LISTS found)
    string(APPEND failures "${PDB} defines ${name} (${listing})\n")
  endforeach()
endforeach()
string(REGEX MATCHALL "[^ \n]+ [^ \n]*__emutls[^\n]*" found "${imports}")
foreach(name IN LISTS found)
  string(APPEND failures "${DLL} imports ${name}\n")
endforeach()

# The exception state the runtime reads is the module's: compiled here with CodeView records (the
# runtime's own objects carry none), over a thread-local variable.
foreach(function __cxa_get_globals __cxa_get_globals_fast)
  if(NOT publics MATCHES "S_PUB32 \\[size = [0-9]+\\] `${function}`\n +flags = function")
    string(APPEND failures "${PDB} has no public function ${function}\n")
  endif()
  if(NOT globals MATCHES "S_PROCREF \\[size = [0-9]+\\] `${function}`\n")
    string(APPEND failures "${function} is not the module's own (no CodeView procedure record)\n")
  endif()
endforeach()
if(NOT globals MATCHES "S_[LG]THREAD32 \\[size = [0-9]+\\] [^\n]*gThreadExceptionState`\n +type = [^\n]*__cxa_eh_globals")
  string(APPEND failures "${PDB} has no thread-local gThreadExceptionState of type __cxa_eh_globals\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message("no emulated TLS and no guarded static in ${DLL}; the exception state is thread-local")
