#!/usr/bin/env bash
# Runs a compile or link with the project root written as a path relative to the working
# folder (the build tree's top), so that nothing the compiler or the linker records (file
# names, the recorded command lines) names the folder the project was cloned into: two clones
# at different paths then build byte-identical images and PDBs. Arguments that define a
# macro (-D...) are passed as they are: a test may be given a real path that way. A compile
# also maps the relative root to nothing, so its objects name sources from the root
# (source/user/entryPoints.cpp).
# Usage: relative-paths.sh ROOT COMPILER-OR-LINKER [ARGUMENTS...]
set -euo pipefail
# The host's search paths for its own compilers (clang adds LIBRARY_PATH to every link as a
# library folder) have no place in a Windows image or its PDB.
unset LIBRARY_PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH OBJC_INCLUDE_PATH
root=${1%/}
shift
relative=$(realpath --relative-to="$PWD" "$root")
arguments=()
for argument in "$@"; do
    case $argument in
        -D*) ;;
        *"$root") argument=${argument%"$root"}$relative ;;  # the root itself (-I for values/)
        *) argument=${argument//"$root/"/"$relative/"} ;;
    esac
    arguments+=("$argument")
    if [ "$argument" = -c ]; then
        arguments+=("-ffile-prefix-map=$relative/=")
    fi
done
exec "${arguments[@]}"
