#!/usr/bin/env bash
# The release packages: made here and again from a copy of the tree in another folder, the two
# must be the same bytes; each holds what a user needs and nothing else; and each, unpacked into
# a fresh folder (the Windows one under a fresh Wine prefix), runs the tool on the shipped
# examples with nothing of the build tree.
set -uo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/tabrik-packages.XXXXXX")
fresh_prefix=$work/wine
cleanup() {
  [ -d "$fresh_prefix" ] && WINEPREFIX=$fresh_prefix wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || { echo "not a git checkout" >&2; exit 1; }
export SOURCE_DATE_EPOCH
bash scripts/package.sh >/dev/null || { echo "scripts/package.sh failed" >&2; exit 1; }
version=$(sed -n 's/^#define TABRIK_VERSION_TEXT "\(.*\)"$/\1/p' build/windows/generated/tabrik/version.h)
windows=tabrik-$version-win32
linux=tabrik-$version-linux-i386

echo "-- the same packages from a copy of the tree in another folder"
copy=$work/another/folder/of/the/tree
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null |
  tar -C "$copy" -xf -
if JOBS=${JOBS:-8} bash "$copy/scripts/package.sh" >/dev/null; then
  for package in "$windows.zip" "$linux.tar.gz"; do
    cmp "dist/$package" "$copy/dist/$package" || fail "$package differs between the two builds"
  done
else
  fail "scripts/package.sh failed in the copy"
fi
rm -rf "$copy"

echo "-- what the packages hold"
listed=$(unzip -Z1 "dist/$windows.zip" | tr '\n' ' ')
examples="examples/lf-only.csv examples/people-cp1250.csv examples/people.csv examples/people.tsv"
shipped=$(for name in $examples; do printf '%s ' "$windows/$name"; done)
[ "$listed" = "$windows/KOLVEX.DLL $windows/README.txt $windows/TABRIK.ZOV $shipped$windows/tabrik.exe " ] ||
  fail "the zip holds: $listed"
listed=$(tar tzf "dist/$linux.tar.gz" | tr '\n' ' ')
shipped=$(for name in $examples; do printf '%s ' "$linux/$name"; done)
[ "$listed" = "$linux/ $linux/KOLVEX.DLL $linux/README $linux/TABRIK.ZOV $linux/examples/ $shipped$linux/libwin32standin.so $linux/tabrik " ] ||
  fail "the tarball holds: $listed"

mkdir -p "$work/windows" "$work/linux" "$work/files"
unzip -q "dist/$windows.zip" -d "$work/windows"
tar -C "$work/linux" -xzf "dist/$linux.tar.gz"
win=$work/windows/$windows
lin=$work/linux/$linux

lines=$(wc -l <"$win/README.txt")
crlf=$(grep -c $'\r$' "$win/README.txt")
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "README.txt: $crlf of $lines lines end with CR LF"
grep -q "Tabrik $version" "$win/README.txt" || fail "README.txt names no version $version"
grep -q $'\r' "$lin/README" && fail "the Linux README has CR line ends"

for file in "$win"/*.ZOV "$win"/*.DLL "$win"/*.exe "$lin"/*.ZOV "$lin"/*.DLL "$lin"/*.so "$lin"/tabrik; do
  grep -q -F "$source" "$file" && fail "$(basename "$file") holds the build path $source"
done
for file in "$win/TABRIK.ZOV" "$win/tabrik.exe" "$win/KOLVEX.DLL"; do
  headers=$(i686-w64-mingw32-objdump -h "$file")
  grep -q '\.debug' <<<"$headers" && fail "$(basename "$file") keeps debug information"
  # A PE header without a time stamp holds 0 there, which objdump shows as the epoch.
  stamp=$(TZ=UTC i686-w64-mingw32-objdump -p "$file" | sed -n 's/^Time\/Date\t\t*//p')
  [ "$stamp" = "Thu Jan  1 00:00:00 1970" ] ||
    fail "$(basename "$file") carries a time stamp"
done
for file in "$win/TABRIK.ZOV" "$win/tabrik.exe"; do
  i686-w64-mingw32-objdump -h "$file" | grep -q '\.rsrc' || fail "$(basename "$file") has no resources"
done
readelf -S "$lin/TABRIK.ZOV" | grep -q '\.tabrik\.version' || fail "the Linux module lost its version section"
for file in "$lin/TABRIK.ZOV" "$lin/tabrik" "$lin/KOLVEX.DLL" "$lin/libwin32standin.so"; do
  readelf -S "$file" | grep -q '\.debug' && fail "$(basename "$file") keeps debug information"
  paths=$(readelf -d "$file" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]$/\2/p')
  [ -z "$paths" ] || [ "$paths" = '$ORIGIN' ] || fail "$(basename "$file") searches $paths"
done
# The stand-in's loader must not look beside the stand-in for a library asked for by bare name.
readelf -d "$lin/libwin32standin.so" | grep -q 'R\(UN\)\{0,1\}PATH' && fail "libwin32standin.so has a search path"

echo "-- the tool from each unpacked folder, on the shipped examples"
for name in $examples; do cmp -s "$name" "$lin/$name" && cmp -s "$name" "$win/$name" || fail "$name is not shipped as it is"; done
cp examples/people.csv examples/people.tsv examples/lf-only.csv "$work/files/"
expected_import=$source/tests/tool/expected/people.jsonl
expected_tsv=$source/examples/people.tsv

# label, then the tool as a command: runs each command in the folder of the files, in the
# Polish locale of the expected output (code page 1250 for the module).
check_tool() {
  local label=$1
  shift
  set -- env LC_ALL=pl_PL.UTF-8 "$@"
  local out=$work/out-$label
  mkdir -p "$out"
  (cd "$work/files" && "$@" formats >"$out/formats" 2>"$out/formats.err") || fail "$label: formats failed"
  grep -q '^CSV ' "$out/formats" && grep -q '^TSV ' "$out/formats" || fail "$label: formats lists: $(cat "$out/formats")"
  (cd "$work/files" && "$@" recognize people.csv people.tsv >"$out/recognize" 2>&1) || fail "$label: recognize failed"
  grep -q 'people.csv: CSV' "$out/recognize" && grep -q 'people.tsv: TSV' "$out/recognize" ||
    fail "$label: recognize says: $(cat "$out/recognize")"
  (cd "$work/files" && "$@" recognize lf-only.csv >/dev/null 2>&1)
  [ $? = 1 ] || fail "$label: lf-only.csv was taken as delimited text"
  (cd "$work/files" && "$@" import people.csv --header >"$out/import" 2>"$out/import.err") ||
    fail "$label: import failed: $(cat "$out/import.err")"
  cmp -s "$out/import" "$expected_import" || fail "$label: import gave other records: $(head -c 400 "$out/import")"
  rm -f "$work/files/converted.tsv"
  (cd "$work/files" && "$@" convert people.csv converted.tsv --to tsv --header >/dev/null 2>"$out/convert.err") ||
    fail "$label: convert failed: $(cat "$out/convert.err")"
  cmp -s "$work/files/converted.tsv" "$expected_tsv" || fail "$label: convert wrote other bytes"
  (cd "$work/files" && "$@" --version >"$out/version" 2>&1) || fail "$label: --version failed: $(cat "$out/version")"
  grep -qFx "tabrik $version" "$out/version" && grep -qF "TABRIK.ZOV $version (" "$out/version" ||
    fail "$label: --version says: $(cat "$out/version")"
}

# folder, README, the tool's command as its lines name it, the command that runs it: every command
# of the overview has an example in the README, and each example runs with success in a copy of
# the unpacked folder.
check_readme() {
  local label=$1 folder=$2 readme=$3 named=$4 runner=$5
  local commands
  commands=$(cd "$folder" && eval "$runner --help" | sed -n '/^commands:/,/^$/{/^  /s/^  \([a-z-]*\).*/\1/p}')
  [ -n "$commands" ] || fail "$label: the overview lists no commands"
  for command in $commands --version; do
    grep -q "^  .*$named $command" "$readme" || fail "$label: the README has no example of $command"
  done
  local copy=$work/readme-$label
  rm -rf "$copy" && cp -r "$folder" "$copy"
  while IFS= read -r line; do
    line=${line#  }
    [ "$label" = windows ] && line=$(printf '%s' "$line" | sed 's/\\/\\\\/g')
    line=$(printf '%s' "$line" | sed "s|$named |$runner |g")
    (cd "$copy" && LC_ALL=pl_PL.UTF-8 sh -c "$line" >/dev/null 2>"$copy/example.err") ||
      fail "$label: the README's example failed: $line: $(cat "$copy/example.err")"
  done < <(grep "^  $named " "$readme" | tr -d '\r')
}

check_tool linux "$lin/tabrik"
check_readme linux "$lin" "$lin/README" ./tabrik ./tabrik

mkdir -p "$fresh_prefix"
export WINEPREFIX=$fresh_prefix WINEDEBUG=-all
if wineboot --init >/dev/null 2>&1; then
  check_tool windows wine "$win/tabrik.exe"
  check_readme windows "$win" "$win/README.txt" tabrik "wine tabrik.exe"
else
  fail "a fresh Wine prefix would not start"
fi

[ $failures = 0 ] && echo "packages: all checks passed"
exit $((failures > 0))
