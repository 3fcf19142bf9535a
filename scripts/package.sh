#!/usr/bin/env bash
# Makes the two release packages under dist/ from the Release builds build/linux and build/windows:
#   tabrik-VERSION-win32.zip          TABRIK.ZOV, tabrik.exe, KOLVEX.DLL (stripped), README.txt, examples
#   tabrik-VERSION-linux-i386.tar.gz  TABRIK.ZOV, libwin32standin.so, tabrik, KOLVEX.DLL, README, examples
# (examples: the small files that the READMEs run the tool on).
# The same commit gives the same bytes wherever the tree lies: the binaries hold no build paths
# and no time stamps, and the archives have fixed order, owners, modes and dates (the commit's,
# or SOURCE_DATE_EPOCH when it is set). JOBS sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "no commit to date the packages by: set SOURCE_DATE_EPOCH" >&2
    exit 2
  fi
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C

bash scripts/install-deps.sh
# The tool's target brings the module, KOLVEX.DLL and the stand-in with it.
bash scripts/build.sh --target=tabrik linux windows

version=$(sed -n 's/^#define TABRIK_VERSION_TEXT "\(.*\)"$/\1/p' build/windows/generated/tabrik/version.h)
[ -n "$version" ] || { echo "no version in build/windows/generated/tabrik/version.h" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022

# folder, then pairs of (file built, name in the package); the binaries go in stripped.
stage_binaries() {
  local strip=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  while [ $# -gt 0 ]; do
    # binutils dates a PE file it rewrites by SOURCE_DATE_EPOCH: 0 keeps the linker's "no time".
    SOURCE_DATE_EPOCH=0 "$strip" --strip-unneeded -o "$folder/$2" "$1"
    shift 2
  done
}

# template, output, line end (lf or crlf)
stage_readme() {
  sed -e "s/@VERSION@/$version/g" "$1" >"$2"
  [ "$3" = lf ] || sed -i 's/$/\r/' "$2"
}

# The examples that the READMEs name, into the folder's examples/.
stage_examples() {
  mkdir -p "$1/examples"
  cp examples/lf-only.csv examples/people-cp1250.csv examples/people.csv examples/people.tsv "$1/examples/"
}

# Modes and dates fixed on every file and folder of the stage.
settle() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  shift
  for program in "$@"; do chmod 0755 "$program"; done
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

windows=tabrik-$version-win32
stage_binaries i686-w64-mingw32-strip "$stage/$windows" \
  build/windows/bin/TABRIK.ZOV TABRIK.ZOV build/windows/bin/tabrik.exe tabrik.exe \
  build/windows/bin/KOLVEX.DLL KOLVEX.DLL
stage_readme packaging/README-win32.txt "$stage/$windows/README.txt" crlf
stage_examples "$stage/$windows"
settle "$stage/$windows"

linux=tabrik-$version-linux-i386
stage_binaries strip "$stage/$linux" \
  build/linux/bin/TABRIK.ZOV TABRIK.ZOV build/linux/bin/libwin32standin.so libwin32standin.so \
  build/linux/bin/tabrik tabrik build/linux/bin/KOLVEX.DLL KOLVEX.DLL
stage_readme packaging/README-linux.txt "$stage/$linux/README" lf
stage_examples "$stage/$linux"
settle "$stage/$linux" "$stage/$linux/tabrik"

mkdir -p dist
zip_file=$PWD/dist/$windows.zip
tar_file=$PWD/dist/$linux.tar.gz
rm -f "$zip_file" "$tar_file"
# Names in sorted order, no folder entries, no extra fields of owners or times.
(cd "$stage" && find "$windows" -type f | sort | zip -q -X -D -9 "$zip_file" -@)
(cd "$stage" && tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
                    -cf - "$linux" | gzip -9 -n >"$tar_file")
echo "dist/$windows.zip"
echo "dist/$linux.tar.gz"
