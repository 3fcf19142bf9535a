#!/usr/bin/env bash
# The tool benchmark: configures a Release Linux build in build/bench-tool, generates CSV files
# (fixed seed, six columns, CR LF, the fifth quoted), and measures in one run the tabrik program
# against the module's own import and export (the driver tool_bench over the raw entry points)
# and against miller (Debian's, which this script installs when it is missing), and prepare
# against convert on the same file; then the peak memory (VmHWM) of convert, export, import
# --output table and prepare on a small and a large file.
#
# usage: bench/tool/run.sh [--size-mb N] [--small-mb N] [--large-mb N] [--folder PATH]
#   --size-mb   the file of the throughput runs (default 200)
#   --small-mb, --large-mb   the files of the memory runs (defaults 10 and 1024)
#   --folder    where the generated files go (default: a temporary folder, removed at the end)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
size=200 small=10 large=1024 folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mb) size=$2; shift 2 ;;
    --small-mb) small=$2; shift 2 ;;
    --large-mb) large=$2; shift 2 ;;
    --folder) folder=$2; shift 2 ;;
    *) sed -n '2,11p' "$0"; exit 2 ;;
  esac
done
# What the Linux build needs, and miller, the peer that only this benchmark measures.
bash "$root/scripts/install-deps.sh" linux
if ! command -v mlr >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: miller" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
    miller >/dev/null
fi
build=$root/build/bench-tool
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i386.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTABRIK_TOOL_BENCH=ON >/dev/null
cmake --build "$build" --target tabrik tool_bench -j 8 >/dev/null
bin=$build/bin
if [ -z "$folder" ]; then
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
fi
mkdir -p "$folder"

# run OUT COMMAND...: COMMAND with its standard output to OUT; sets seconds and peak (MB).
run() {
  local out=$1
  shift
  local measured
  /usr/bin/time -o "$folder/time" -f '%e %M' "$@" >"$out" 2>/dev/null
  measured=$(tail -n 1 "$folder/time")
  seconds=${measured% *}
  peak=$((${measured#* } / 1024))
}
mb() { awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", bytes / 1048576 }'; }
rate() { awk -v bytes="$(stat -c %s "$1")" -v s="$2" 'BEGIN { printf "%.0f", bytes / 1048576 / (s > 0 ? s : 0.001) }'; }
times() { awk -v r="$1" -v f="$2" 'BEGIN { printf "%.0f", r * f }'; }
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b ? "yes" : "NO") }'; }
row() { printf '| %-40s | %8s | %8s | %-30s | %-4s |\n' "$@"; }

csv=$folder/records.csv
jsonl=$folder/records.jsonl
"$bin/tool_bench" generate "$csv" "$size"
moduleImport=$("$bin/tool_bench" import "$csv" | awk '{ print $1 }')
moduleImportRate=$(rate "$csv" "$moduleImport")
run "$jsonl" "$bin/tabrik" import "$csv"
importSeconds=$seconds
importRate=$(rate "$csv" "$seconds")
run /dev/null "$bin/tabrik" convert "$csv" "$folder/records.tsv" --to tsv
convertSeconds=$seconds
convertRate=$(rate "$csv" "$seconds")
# prepare reads the file twice (its records, then the comparison with the module's reading of
# what it wrote) and the module writes and reads the result: to TSV it does what convert does
# and more; to CSV, its default for a comma-separated file, the module reads back quoted fields.
run /dev/null "$bin/tabrik" prepare "$csv" "$folder/prepared.tsv" --to tsv --encoding utf-8
prepareTsvSeconds=$seconds
prepareTsvRate=$(rate "$csv" "$seconds")
run /dev/null "$bin/tabrik" prepare "$csv" "$folder/prepared.csv" --encoding utf-8
prepareCsvSeconds=$seconds
prepareCsvRate=$(rate "$csv" "$seconds")
rm -f "$folder/prepared.tsv" "$folder/prepared.csv"
moduleExport=$("$bin/tool_bench" export "$csv" "$folder/module.csv" | awk '{ print $1 }')
moduleExportRate=$(rate "$folder/module.csv" "$moduleExport")
# convert runs the module's import and its export one after the other on one thread, as the module
# takes one call at a time: their sum is the least that any convert of this file takes.
moduleExportTsv=$("$bin/tool_bench" export "$csv" "$folder/module.tsv" tsv | awk '{ print $1 }')
convertFloor=$(awk -v a="$moduleImport" -v b="$moduleExportTsv" 'BEGIN { printf "%.3f", a + b }')
convertFloorRate=$(rate "$csv" "$convertFloor")
run /dev/null "$bin/tabrik" export "$folder/exported.csv" --format csv <"$jsonl"
exportSeconds=$seconds
exportInputRate=$(rate "$jsonl" "$seconds")
exportRate=$(rate "$folder/exported.csv" "$seconds")
# The import's first line, the names, gives export the width of the records, not a record.
cmp -s "$folder/module.csv" "$folder/exported.csv" || { echo "export and the module wrote different files" >&2; exit 1; }

echo "CSV file: $(mb "$csv") MB; its JSON Lines: $(mb "$jsonl") MB; MB/s of the file named in each row"
echo
row work seconds "MB/s" target met
row "$(printf -- '-%.0s' {1..40})" -------- -------- "$(printf -- '-%.0s' {1..30})" ----
row "module import (driver), CSV in" "$moduleImport" "$moduleImportRate" "" ""
half=$(times "$moduleImportRate" 0.5)
row "tabrik import to JSON Lines, CSV in" "$importSeconds" "$importRate" ">= 50% of module: $half" "$(verdict "$importRate" "$half")"
row "tabrik convert to TSV, CSV in" "$convertSeconds" "$convertRate" ">= 50% of module: $half" "$(verdict "$convertRate" "$half")"
row "module import + export to TSV (driver)" "$convertFloor" "$convertFloorRate" ">= 50% of module: $half" "$(verdict "$convertFloorRate" "$half")"
halfConvert=$(times "$convertRate" 0.5)
row "tabrik prepare to TSV, CSV in" "$prepareTsvSeconds" "$prepareTsvRate" ">= 50% of convert: $halfConvert" \
  "$(verdict "$prepareTsvRate" "$halfConvert")"
row "tabrik prepare to CSV, CSV in" "$prepareCsvSeconds" "$prepareCsvRate" "" ""
row "module export (driver), CSV out" "$moduleExport" "$moduleExportRate" "" ""
row "tabrik export, JSON Lines in" "$exportSeconds" "$exportInputRate" ">= 150" "$(verdict "$exportInputRate" 150)"
share=$(times "$moduleExportRate" 0.4)
row "tabrik export, CSV out" "$exportSeconds" "$exportRate" ">= 40% of module: $share" "$(verdict "$exportRate" "$share")"
if command -v mlr >/dev/null; then
  run /dev/null mlr --icsv --ojsonl cat "$csv"
  millerRate=$(rate "$csv" "$seconds")
  row "miller CSV to JSON Lines, CSV in" "$seconds" "$millerRate" "import >= 10x: $(times "$millerRate" 10)" \
    "$(verdict "$importRate" "$(times "$millerRate" 10)")"
  # miller takes the records alone, without the names line.
  tail -n +2 "$jsonl" >"$folder/objects.jsonl"
  run /dev/null mlr --ijsonl --ocsv cat "$folder/objects.jsonl"
  millerRate=$(rate "$folder/objects.jsonl" "$seconds")
  rm -f "$folder/objects.jsonl"
  row "miller JSON Lines to CSV, JSON Lines in" "$seconds" "$millerRate" "export >= 10x: $(times "$millerRate" 10)" \
    "$(verdict "$exportInputRate" "$(times "$millerRate" 10)")"
else
  row "miller" - - "not installed" -
fi
cmp -s "$folder/module.tsv" "$folder/records.tsv" || { echo "convert and the module wrote different files" >&2; exit 1; }
rm -f "$jsonl" "$csv" "$folder/records.tsv" "$folder/module.csv" "$folder/module.tsv" "$folder/exported.csv"

echo
printf '| %-24s | %12s | %12s |\n' "peak memory (VmHWM)" "$small MB file" "$large MB file"
printf '| %-24s | %12s | %12s |\n' "$(printf -- '-%.0s' {1..24})" ------------ ------------
declare -A peaks
for megabytes in "$small" "$large"; do
  file=$folder/memory-$megabytes.csv
  "$bin/tool_bench" generate "$file" "$megabytes"
  run /dev/null "$bin/tabrik" convert "$file" "$folder/memory.tsv" --to tsv
  peaks[convert$megabytes]=$peak
  rm -f "$folder/memory.tsv"
  "$bin/tabrik" import "$file" >"$folder/memory.jsonl"
  run /dev/null "$bin/tabrik" export "$folder/memory-out.csv" --format csv <"$folder/memory.jsonl"
  peaks[export$megabytes]=$peak
  rm -f "$folder/memory.jsonl" "$folder/memory-out.csv"
  run /dev/null "$bin/tabrik" import "$file" --output table
  peaks[table$megabytes]=$peak
  run /dev/null "$bin/tabrik" prepare "$file" "$folder/memory-prepared.csv" --encoding utf-8
  peaks[prepare$megabytes]=$peak
  rm -f "$file" "$folder/memory-prepared.csv"
done
for work in convert export table prepare; do
  name=$work
  [ "$work" = table ] && name="import --output table"
  printf '| %-24s | %9s MB | %9s MB |\n' "$name" "${peaks[$work$small]}" "${peaks[$work$large]}"
done
