# How a document becomes its shipped copy (vopxilur_shipped_markdown): a table of documents and
# the shipped text each gives, or the fault it is refused for. Run with cmake -P and -D MODULE
# (cmake/VopxilurShippedDocuments.cmake); a refused case runs in a cmake -P of its own, with
# -D CASE=<its name>, since the refusal ends the process.
cmake_minimum_required(VERSION 3.25)
include("${MODULE}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VopxilurRunProgram.cmake")

# The files the documents may link to: path in the source tree, installed path.
set(linked
  include/x/x.h include/x/x.h
  LICENSE share/doc/x/LICENSE
  examples/machine.json share/x/examples/machine.json)
set(destination share/doc/x)

# name, document (as README.md at the top of the source tree), the shipped text or "REFUSED:"
# and what the refusal says.
set(case_names)
macro(shipped_case name document expected)
  list(APPEND case_names ${name})
  set(document_${name} "${document}")
  set(expected_${name} "${expected}")
endmacro()

shipped_case(LinksPointAtTheInstalledFiles
  [=[See [the header](include/x/x.h), [`LICENSE`](LICENSE) and [a machine](examples/machine.json#top).
]=]
  [=[See [the header](../../../include/x/x.h), [`LICENSE`](LICENSE) and [a machine](../../x/examples/machine.json#top).
]=])
shipped_case(OtherLinksStayAsTheyAre
  [=[An [anchor](#using-it), a [site](https://example.org/a.md) and [mail](mailto:a@example.org).
]=]
  [=[An [anchor](#using-it), a [site](https://example.org/a.md) and [mail](mailto:a@example.org).
]=])
shipped_case(RepositoryOnlyPassagesAreDropped
  [=[Before.
<!-- repository only -->
See [the notes](docs/NOTES.md).
<!-- end repository only -->
Between.
<!-- repository only -->
Second.
<!-- end repository only -->
After.
]=]
  [=[Before.
Between.
After.
]=])
shipped_case(ALinkToAFileThePackageLacksIsRefused
  [=[See [the notes](docs/NOTES.md).
]=]
  "REFUSED:README.md links docs/NOTES.md, which the package does not hold")
shipped_case(AnInstalledPathIsNoSourcePath
  [=[See [it](share/doc/x/LICENSE).
]=]
  "REFUSED:README.md links share/doc/x/LICENSE, which the package does not hold")
shipped_case(AnUnendedPassageIsRefused
  [=[<!-- repository only -->
Never ended.
]=]
  "REFUSED:README.md: \"<!-- repository only -->\" without \"<!-- end repository only -->\"")
shipped_case(AnUnbegunEndIsRefused
  [=[Text.
<!-- end repository only -->
]=]
  "REFUSED:README.md: \"<!-- end repository only -->\" without \"<!-- repository only -->\"")

if(DEFINED CASE)
  vopxilur_shipped_markdown(shipped "${document_${CASE}}" SOURCE README.md DESTINATION ${destination} LINKED "${linked}")
  message("not refused:\n${shipped}")
  return()
endif()

set(failures)
foreach(name IN LISTS case_names)
  if(expected_${name} MATCHES "^REFUSED:(.*)$")
    set(refusal "${CMAKE_MATCH_1}")
    run_program(output RESULT_VARIABLE result ERROR_VARIABLE errors
      "${CMAKE_COMMAND}" "-DMODULE=${MODULE}" "-DCASE=${name}" -P "${CMAKE_CURRENT_LIST_FILE}")
    string(APPEND output "${errors}")
    string(REGEX REPLACE "[ \n]+" " " said "${output}")
    string(FIND "${said}" "${refusal}" at)
    if(result EQUAL 0 OR at LESS 0)
      list(APPEND failures "${name}: expected a refusal saying\n  ${refusal}\ngot (${result})\n${output}")
    endif()
  else()
    vopxilur_shipped_markdown(shipped "${document_${name}}" SOURCE README.md DESTINATION ${destination} LINKED "${linked}")
    if(NOT shipped STREQUAL expected_${name})
      list(APPEND failures "${name}: shipped as\n${shipped}expected\n${expected_${name}}")
    endif()
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
message("every document shipped or refused as expected")
