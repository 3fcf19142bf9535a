#!/usr/bin/env bash
# Installs what the two builds and their tests need on a Debian machine, if it is missing:
# the i386 architecture, multilib gcc, the mingw-w64 cross compiler, Wine, googletest's sources,
# clang with its i386 sanitizer and fuzzer runtimes, libcsv for the benchmark, the header-only
# RapidJSON and fmt that the tool is built with, and miller, which the tool benchmark measures.
set -euo pipefail

packages=(cmake make g++-multilib g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
          wine wine32:i386 googletest clang libclang-rt-14-dev libcsv-dev:i386 rapidjson-dev libfmt-dev miller)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
