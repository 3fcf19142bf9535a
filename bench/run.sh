#!/usr/bin/env bash
# The benchmark in one command: installs what only the benchmark needs (rust-csv and cargo from
# Debian), builds the module and the benchmark in Release for Linux (build/bench) and Windows
# (build/bench-windows), the rust-csv peer offline (build/bench-rust), boots the benchmark's own
# Wine prefix once (build/bench/wine), and runs it. Arguments go to the benchmark (--size-mb N,
# --repeat N, --skip-1gb, --folder PATH; --help lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

missing=()
dpkg-query -W -f='${Status}' librust-csv-dev 2>/dev/null | grep -q 'install ok installed' || missing+=(librust-csv-dev)
command -v cargo >/dev/null || missing+=(cargo)
if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

cmake -S "$root" -B "$root/build/bench" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i386.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTABRIK_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target tabrik_bench -j 8 >/dev/null
cmake -S "$root" -B "$root/build/bench-windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTABRIK_BENCH=ON >/dev/null
cmake --build "$root/build/bench-windows" --target tabrik_bench_windows -j 8 >/dev/null
# The peer's own cargo configuration takes the crates from /usr/share/cargo/registry, offline.
(cd "$root/bench/rust-csv" && cargo build --release --quiet --target-dir "$root/build/bench-rust")

export WINEPREFIX="$root/build/bench/wine" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

exec "$root/build/bench/bin/tabrik_bench" --rust-csv "$root/build/bench-rust/release/tabrik-bench-rust-csv" \
  --windows-runner "$root/build/bench-windows/bin/tabrik_bench_windows.exe" "$@"
