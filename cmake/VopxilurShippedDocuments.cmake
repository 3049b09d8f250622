# The documents the archives ship, and the files they link to.
#
# vopxilur_install_linked(<path in the source tree> DESTINATION <folder> COMPONENT <component>)
#   Installs a file that a shipped document may link to, and remembers where it goes.
#
# vopxilur_install_shipped_document(<path in the source tree> DESTINATION <folder> COMPONENT <c>)
#   Installs a Markdown document as the package holds it (see vopxilur_shipped_markdown), with
#   the files that vopxilur_install_linked installed as the ones it may link to.
#
# vopxilur_shipped_markdown(<out_var> <text> SOURCE <path> DESTINATION <folder> LINKED <list>)
#   The text of the Markdown document at <path> in the source tree as it is shipped in <folder>:
#   without the passages between "<!-- repository only -->" and "<!-- end repository only -->"
#   (which name what only the repository holds), and with each relative link rewritten to where
#   its file is installed. LINKED pairs each linkable file's path in the source tree with its
#   installed path. A relative link to any other file, or an unpaired marker, is a fatal error,
#   so that no shipped link leads out of the package.
#
# vopxilur_markdown_links(<out_var> <text>)
#   The targets of a Markdown text's inline links, "[...](target)", each once, in order of first
#   appearance (the tests that follow a document's links read them with it too).

function(vopxilur_markdown_links out_var text)
  # Found in a copy with "](" replaced: in a CMake list an element's "]" has a meaning of its own.
  string(REPLACE "](" "<link:" _marked "${text}")
  string(REGEX MATCHALL "<link:[^) ]*\\)" _links "${_marked}")
  list(TRANSFORM _links REPLACE "^<link:(.*)\\)$" "\\1")
  list(REMOVE_DUPLICATES _links)
  set(${out_var} "${_links}" PARENT_SCOPE)
endfunction()

function(vopxilur_install_linked source)
  cmake_parse_arguments(ARG "" "DESTINATION;COMPONENT" "" ${ARGN})
  install(FILES "${PROJECT_SOURCE_DIR}/${source}" DESTINATION "${ARG_DESTINATION}" COMPONENT ${ARG_COMPONENT})
  get_filename_component(_name "${source}" NAME)
  set_property(GLOBAL APPEND PROPERTY VOPXILUR_LINKED_FILES "${source}" "${ARG_DESTINATION}/${_name}")
endfunction()

function(vopxilur_install_shipped_document source)
  cmake_parse_arguments(ARG "" "DESTINATION;COMPONENT" "" ${ARGN})
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${source}")
  file(READ "${PROJECT_SOURCE_DIR}/${source}" _text)
  get_property(_linked GLOBAL PROPERTY VOPXILUR_LINKED_FILES)
  vopxilur_shipped_markdown(_text "${_text}" SOURCE "${source}" DESTINATION "${ARG_DESTINATION}" LINKED "${_linked}")
  get_filename_component(_name "${source}" NAME)
  set(_shipped "${PROJECT_BINARY_DIR}/shipped/${_name}")
  file(WRITE "${_shipped}" "${_text}")
  install(FILES "${_shipped}" DESTINATION "${ARG_DESTINATION}" COMPONENT ${ARG_COMPONENT})
endfunction()

function(vopxilur_shipped_markdown out_var text)
  cmake_parse_arguments(ARG "" "SOURCE;DESTINATION" "LINKED" ${ARGN})
  set(source "${ARG_SOURCE}")
  set(_text "${text}")
  set(_linked "${ARG_LINKED}")
  set(_begin "<!-- repository only -->")
  set(_end "<!-- end repository only -->")

  # The passages for the repository alone.
  string(LENGTH "${_end}\n" _end_length)
  while(TRUE)
    string(FIND "${_text}" "${_begin}" _from)
    if(_from LESS 0)
      break()
    endif()
    string(SUBSTRING "${_text}" ${_from} -1 _rest)
    string(FIND "${_rest}" "${_end}\n" _length)
    if(_length LESS 0)
      message(FATAL_ERROR "${source}: \"${_begin}\" without \"${_end}\" on a line of its own")
    endif()
    math(EXPR _after "${_from} + ${_length} + ${_end_length}")
    string(SUBSTRING "${_text}" 0 ${_from} _before)
    string(SUBSTRING "${_text}" ${_after} -1 _rest)
    set(_text "${_before}${_rest}")
  endwhile()
  string(FIND "${_text}" "${_end}" _stray)
  if(NOT _stray LESS 0)
    message(FATAL_ERROR "${source}: \"${_end}\" without \"${_begin}\"")
  endif()

  # Relative links, from the document's folder in the source tree to its folder when installed.
  get_filename_component(_source_folder "${source}" DIRECTORY)
  vopxilur_markdown_links(_links "${_text}")
  foreach(_target IN LISTS _links)
    if(_target MATCHES "^[a-z]+:" OR _target MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCH "^[^#]*" _path "${_target}")
    string(LENGTH "${_path}" _path_length)
    string(SUBSTRING "${_target}" ${_path_length} -1 _fragment)
    cmake_path(APPEND _source_folder "${_path}" OUTPUT_VARIABLE _linked_source)
    cmake_path(NORMAL_PATH _linked_source)
    # A source path sits at an even place of the pairs.
    list(FIND _linked "${_linked_source}" _at)
    if(_at GREATER_EQUAL 0)
      math(EXPR _odd "${_at} % 2")
      if(_odd)
        set(_at -1)
      endif()
    endif()
    if(_at LESS 0)
      message(FATAL_ERROR "${source} links ${_path}, which the package does not hold: install it with "
                          "vopxilur_install_linked, or mark the passage ${_begin}")
    endif()
    math(EXPR _at "${_at} + 1")
    list(GET _linked ${_at} _installed)
    file(RELATIVE_PATH _shipped_path "/package/${ARG_DESTINATION}" "/package/${_installed}")
    string(REPLACE "](${_target})" "](${_shipped_path}${_fragment})" _text "${_text}")
  endforeach()

  set(${out_var} "${_text}" PARENT_SCOPE)
endfunction()
