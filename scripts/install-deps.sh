#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing.
# As root it runs apt-get; otherwise it prints the exact apt-get line and fails.
set -euo pipefail

packages=(
    cmake ninja-build make g++ gcc clang clang-tidy clang-format cppcheck libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev nlohmann-json3-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32
    gcc-mingw-w64-x86-64-win32 mingw-w64-tools wine64 wine
    python3 util-linux llvm-14 lld-14 clang-tools-14 valgrind shellcheck pyflakes3
    osslsigncode openssl softhsm2 libengine-pkcs11-openssl gnutls-bin opensc wixl msitools faketime strip-nondeterminism
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    echo "  apt-get update && $line" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends "${missing[@]}"
