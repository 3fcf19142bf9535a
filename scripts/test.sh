#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both platforms (and the sanitizer build),
# then runs each build's tests, the Windows ones under Wine in a prefix of their own, then the
# tests of the release packages, and last the fuzz targets for a bounded time (FUZZ_SECONDS, a
# minute each by default).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh linux windows asan

export WINEPREFIX="${TMPDIR:-/tmp}/tabrik-wine-$$"
export WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
# One server kept for all the tests, and the prefix set up before they start.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init >/dev/null 2>&1

jobs=$(nproc)
status=0
for build in linux asan windows; do
  echo "== tests of the $build build"
  ctest --test-dir "build/$build" --output-on-failure -j "$jobs" || status=1
done

echo "== release packages: made twice in two folders and compared, then unpacked and run"
bash tests/package/packages.sh || status=1

echo "== fuzz targets: the corpus and the kept crashes, then a bounded run of each"
bash fuzz/run.sh || status=1
exit $status
