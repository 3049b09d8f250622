#!/usr/bin/env bash
# The finder at work on the example chassis (or another machine description).
#   run-demo.sh windows [MACHINE]  builds the Windows preset, loads MACHINE into the registry of
#                                  the build tree's Wine prefix with vopxi-devsim, and runs
#                                  vopxi-find under Wine against vopxilur.dll
#   run-demo.sh native [MACHINE]   builds the native preset and runs vopxi-find --machine MACHINE
#                                  on the stand-in
# DEMO_BUILD_DIR chooses the build folder (default: the preset's own, build/<preset>).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:?usage: run-demo.sh windows|native [MACHINE]}
machine=$(realpath "${2:-$root/examples/chassis.json}")
build=${DEMO_BUILD_DIR:-$root/build/$preset}
case "$build" in /*) ;; *) build=$root/$build ;; esac
cd "$root"

case "$preset" in
    windows)
        cmake --preset windows -B "$build" >/dev/null
        cmake --build "$build" --target vopxilur vopxi-find vopxi-devsim
        bin=$build/source
        wine=("$root/cmake/run-with-wine.sh" "$build/wineprefix")
        # Under Wine the Unix root is drive Z:.
        machine_path="Z:${machine//\//\\}"
        echo "== vopxi-devsim load $machine_path"
        "${wine[@]}" "$bin/vopxi-devsim.exe" load "$machine_path"
        echo "== vopxi-find (vopxilur.dll under Wine)"
        "${wine[@]}" "$bin/vopxi-find.exe" | tr -d '\r'
        ;;
    native)
        cmake --preset native -B "$build" >/dev/null
        cmake --build "$build" --target vopxilur vopxi-find
        echo "== vopxi-find --machine $machine (libvopxilur.so on the stand-in)"
        "$build/source/vopxi-find" --machine "$machine"
        ;;
    *)
        echo "run-demo.sh: unknown preset '$preset' (windows or native)" >&2
        exit 2
        ;;
esac
