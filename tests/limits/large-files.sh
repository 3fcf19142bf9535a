#!/usr/bin/env bash
# By hand, not in CI: the typical import of sparse files around the 4 GiB that 32-bit file
# positions reach. Each file reads as some 32 KB of text and then lines of a MiB of NUL bytes, so
# it takes little disk (about 4 KB a MiB) but its whole size is read, twice (the field map, then
# the records): some ten seconds per file on a machine of this project.
#
#   bash tests/limits/large-files.sh [BUILD_DIR]     (default build/linux, built if missing)
#
# 0xFFFFFFFE bytes is the largest file that 32-bit positions cover and must be imported whole,
# progress rising to 100; 0xFFFFFFFF is the failure value of a position and may go either way;
# from 4 GiB on the import must stop with a failing status and a report, never with wrong data:
# at once when the file is that large from the start, at the limit when it grows past it while
# bound.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/linux}"
[[ -f "$build/CMakeCache.txt" ]] || bash scripts/build.sh linux
cmake --build "$build" --target large_file_import >/dev/null

folder=$(mktemp -d "${TMPDIR:-/tmp}/tabrik-large-XXXXXX")
trap 'rm -rf "$folder"' EXIT
status=0
# The last case grows the file past 4 GiB once it is bound, so that the reading itself meets the
# limit.
for sizes in 0xFFFFFFFE 0xFFFFFFFF 0x100000000 0x100100000 "0xFFFFFFFE 0x100100000"; do
  echo "== $sizes"
  # shellcheck disable=SC2086
  "$build/bin/large_file_import" "$folder/large.csv" $sizes || status=1
  echo "disk used: $(du -k "$folder/large.csv" | cut -f1) KiB"
  rm -f "$folder/large.csv"
done
exit $status
