# The repository's README opens, within its first 40 lines, with a passage that only the
# repository has (the archives ship the README without it): the two commands that set up and
# check everything on a fresh machine, make demo and make test, each with what it does, and the
# way to docs/HACKING.md. Run with cmake -P and -D README.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${README}" lines)
list(LENGTH lines count)
if(count GREATER 40)
  list(SUBLIST lines 0 40 lines)
endif()
list(FIND lines "<!-- repository only -->" begin)
list(FIND lines "<!-- end repository only -->" end)
if(begin LESS 0 OR end LESS begin)
  message(FATAL_ERROR "${README} does not open with a repository-only passage within its first 40 lines")
endif()
math(EXPR length "${end} - ${begin}")
list(SUBLIST lines ${begin} ${length} passage)
list(JOIN passage "\n" passage)
foreach(wanted "\nmake demo +# [^\n]+" "\nmake test +# [^\n]+" "\\]\\(docs/HACKING\\.md\\)")
  if(NOT passage MATCHES "${wanted}")
    message(FATAL_ERROR "the README's repository-only opening has no match for ${wanted}:\n${passage}")
  endif()
endforeach()
message("${README}: opens with make demo, make test and docs/HACKING.md")
