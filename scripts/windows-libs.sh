#!/usr/bin/env bash
# Cross-builds, for the Windows build, the libraries that the tool links and Debian ships only for
# Linux: uchardet (guessing a file's character set) and utf8proc (character widths). Each is built
# from its Debian source package, fetched with a sources list of this script's own, as a static
# library into PREFIX (default build/windows-libs): PREFIX/include and PREFIX/lib, with no build
# path inside, so that the programs that link them stay reproducible. Nothing is fetched or built
# again while PREFIX holds the same versions.
#   bash scripts/windows-libs.sh [PREFIX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mkdir -p "${1:-$root/build/windows-libs}" && cd "${1:-$root/build/windows-libs}" && pwd)
# The versions of Debian 12, the release that the rest of the build comes from.
sources=(uchardet=0.0.7-1 utf8proc=2.8.0-1)
versions=$(IFS=_; echo "${sources[*]}")
stamp="$prefix/built-$versions"
[ -f "$stamp" ] && exit 0

work="$prefix/work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts"
cat >"$work/apt/parts/debian-sources.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
# Only this list, and state of its own: the machine's apt configuration is left as it is.
apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts"
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
             -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source -qq "${sources[@]}" >/dev/null)

build_one() {  # folder, extra CMake options...
  local folder=$1; shift
  cmake -S "$work/$folder" -B "$work/$folder-build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" \
        -DCMAKE_C_FLAGS="-ffile-prefix-map=$work/=" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work/=" \
        >"$work/$folder.log" 2>&1
  cmake --build "$work/$folder-build" -j "${JOBS:-$(nproc)}" >>"$work/$folder.log" 2>&1
  cmake --install "$work/$folder-build" >>"$work/$folder.log" 2>&1
}
build_one uchardet-0.0.7 -DBUILD_BINARY=OFF -DBUILD_STATIC=ON
build_one utf8proc-2.8.0 -DUTF8PROC_ENABLE_TESTING=OFF
rm -rf "$work"
touch "$stamp"
