#!/usr/bin/env bash
# Installs what the builds need on a Debian machine, if it is missing.
#   bash scripts/install-deps.sh linux   the Linux build alone: cmake, multilib gcc, googletest's
#                                        sources, the header-only RapidJSON and the i386
#                                        uchardet and utf8proc that the tool is built with (what
#                                        scripts/demo.sh needs)
#   bash scripts/install-deps.sh         everything for the tests as well: the mingw-w64 cross
#                                        compiler, Wine, clang with its i386 sanitizer and fuzzer
#                                        runtimes, libcsv for the benchmark, zip and unzip for the
#                                        release packages, and dpkg-dev for fetching the Debian
#                                        sources that scripts/windows-libs.sh cross-builds
set -euo pipefail

packages=(cmake make g++-multilib googletest rapidjson-dev libuchardet-dev:i386 libutf8proc-dev:i386)
if [ "${1:-all}" != linux ]; then
  packages+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
             wine wine32:i386 clang libclang-rt-14-dev libcsv-dev:i386 zip unzip
             dpkg-dev xz-utils)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
# The i386 architecture for the packages that name it.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
