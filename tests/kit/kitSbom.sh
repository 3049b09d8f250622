#!/usr/bin/env bash
# The conformance kit's zip as make dist makes it (scripts/make-kit.sh), alone in FOLDER, and the
# SBOM of that folder (scripts/third-party.py sbom) as FOLDER/kit.cdx.json.
# Usage: kitSbom.sh BUILD FOLDER VERSION VENDOR
set -euo pipefail
build=$1
folder=$2
root=$(cd -P "$(dirname "$0")/../.." && pwd)
rm -rf "$folder"
mkdir -p "$folder/dist" "$folder/stage"
kit=$("$root/scripts/make-kit.sh" stage "$build" "$folder/stage")
"$root/scripts/make-kit.sh" zip "$kit" "$folder/dist/$(basename "$kit").zip"
rm -rf "$folder/stage"
SOURCE_DATE_EPOCH=0 "$root/scripts/third-party.py" sbom --dist "$folder/dist" --version "$3" --vendor "$4" \
    --output "$folder/kit.cdx.json"
