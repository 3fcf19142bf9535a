#!/usr/bin/env bash
# The benchmark of issue 7: configures a Release Linux build in build/bench, builds the module and
# the benchmark, and runs it. Arguments go to the benchmark (--size-mb N, --repeat N, --skip-1gb,
# --folder PATH; --help lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/bench" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i386.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTABRIK_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target tabrik_bench -j "$(nproc)" >/dev/null
exec "$root/build/bench/bin/tabrik_bench" "$@"
