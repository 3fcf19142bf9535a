#!/usr/bin/env bash
# Builds the fuzz targets (clang, i386, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz, replays every seed of
# fuzz/corpus/<target>/ and every kept crash of fuzz/regressions/<target>/,
# then fuzzes each target for a bounded time, all targets at once.
#
#   fuzz/run.sh [seconds]      seconds per target: the argument,
#                              else FUZZ_SECONDS, else 60
#
# Each input picks the code page that it reads in, 1250 (single-byte) or 932
# (double-byte), so each target runs once, under LC_ALL=pl_PL.UTF-8: the
# process's ANSI code page, which the module's own instances read in, is 1250.
#
# New inputs that the fuzzing finds stay in build/fuzz/work/, crashes in
# build/fuzz/artifacts/, logs in build/fuzz/logs/. Exits non-zero if any
# replay or any fuzzing run fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
build=build/fuzz

# A build folder configured from another source folder cannot be configured again: its cache goes
# (the inputs found and the logs stay).
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# The main project with its fuzz option: clang for i386, the targets and the core only.
CC=clang CXX=clang++ cmake -S . -B "$build" -DTABRIK_FUZZ=ON -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
  -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# Recognition writes each input to a file, and the record reader and the round
# trip the few inputs that they take through files (one in 32 each);
# everything else reads and writes memory, mostly through short stream windows
# (fuzz/support/fuzzsupport.h). The files go to a scratch folder of this run,
# in memory where there is tmpfs.
scratch_base=/tmp
[ -d /dev/shm ] && scratch_base=/dev/shm
export TMPDIR="$(mktemp -d "$scratch_base/tabrik-fuzz-run.XXXXXX")"
trap 'rm -rf "$TMPDIR"' EXIT

# Target, code page, and options of its own.
runs=(
  "fuzz_field_scanner pl_PL"
  "fuzz_recognition pl_PL"
  "fuzz_record_reader pl_PL"
  "fuzz_round_trip pl_PL"
  "fuzz_window_boundary pl_PL -max_len=64"
)

status=0
mkdir -p "$build/logs" "$build/work" "$build/artifacts"

echo "== replaying the seeds and the kept crashes"
for run in "${runs[@]}"; do
  read -r target codepage options <<<"$run"
  target_name="${target#fuzz_}"
  inputs=()
  for folder in "fuzz/corpus/$target_name" "fuzz/regressions/$target_name"; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$folder" -type f -print0 | sort -z)
  done
  [ ${#inputs[@]} -gt 0 ] || continue
  log="$build/logs/$target-$codepage-replay.log"
  if LC_ALL="$codepage.UTF-8" "$build/bin/$target" "${inputs[@]}" >"$log" 2>&1; then
    echo "   $target ($codepage): ${#inputs[@]} inputs pass"
  else
    echo "   $target ($codepage): FAILED, see $log"
    tail -n 30 "$log"
    status=1
  fi
done

echo "== fuzzing each target for $seconds s"
pids=()
names=()
for run in "${runs[@]}"; do
  read -r target codepage options <<<"$run"
  name="$target-$codepage"
  mkdir -p "$build/work/$name" "$build/artifacts/$name"
  # shellcheck disable=SC2086 # the options are separate words
  LC_ALL="$codepage.UTF-8" "$build/bin/$target" $options \
    -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name/" \
    "$build/work/$name" "fuzz/corpus/${target#fuzz_}" >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
for index in "${!pids[@]}"; do
  name="${names[$index]}"
  log="$build/logs/$name.log"
  if wait "${pids[$index]}"; then
    executed="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "   $name: ${executed:-?} executions, nothing found"
  else
    echo "   $name: FAILED, see $log; the input is in $build/artifacts/$name/"
    grep -E -A 12 '^==== fuzz requirement failed|ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error' "$log" | head -n 40 || tail -n 30 "$log"
    status=1
  fi
done
exit $status
